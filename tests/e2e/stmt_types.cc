// Every column type through the test server: values bound as parameters, stored, and fetched
// back into their natural buffers and into buffers of other types.
#include <cmath>

#include "stmt_support.h"

namespace {

using namespace stmt_e2e;

// Sends values of the column types below through prepared statements and reads them back, first
// into matching buffers, then into buffers of other types, and finally as NULL. Each test starts
// from an empty table made from this schema, inserts its rows, prepares a SELECT, executes it,
// binds result buffers and fetches. The column order matters: the round trip inserts and selects
// without naming columns, so its parameter, type and result arrays follow this list by position.
// The conversion cases are rows of a table, and one parameterized test runs them.
constexpr const char *kSchema =
    "CREATE TABLE t (id INT PRIMARY KEY, ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT,"
    " mi MEDIUMINT, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED, f FLOAT, d DOUBLE,"
    " dc DECIMAL(6,2), y YEAR, dt DATE, tm TIME, dtm DATETIME, ts TIMESTAMP, c CHAR(10),"
    " vc VARCHAR(32), tx TEXT, bl BLOB, bt BIT(8), e ENUM('red','green'), st SET('x','y'))";

struct TypesTest : ServerTest {
  void SetUp() override {
    ServerTest::SetUp();
    // Stops when the base could not connect; its failed assertion does not end this function by
    // itself.
    if (HasFatalFailure()) return;
    query(kSchema);
  }
};

TEST_F(TypesTest, EveryColumnTypeRoundTripsThroughItsNaturalBuffer) {
  Statement ins = prepare(
      "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?)");
  // The insert names no columns, so it needs one marker for each of the 24 columns of the schema.
  ASSERT_EQ(quarn_stmt_param_count(ins.get()), 24u);
  // Large negative values show that sign and width survive: -8000000 is near the lower limit of a
  // 24-bit column, -8388608.
  int32_t id = 1, mi = -8000000, i = -2000000000;
  // Larger than a signed 32-bit integer can hold, so losing the unsigned flag would change the
  // value. In the same way 200 would turn into -56 in a signed byte.
  uint32_t iu = 4000000000u;
  int8_t ti = -100;
  uint8_t tu = 200;
  int16_t si = -30000, y = 2024;
  int64_t bi = -9000000000000000000LL;
  uint64_t bu = 18000000000000000000ULL;
  float f = 1.5f;
  double d = -2.25;
  // Strings of several kinds; bl has a zero byte in the middle, so its end can be known only from
  // its length.
  char dc[] = "1234.50", c[] = "chars", vc[] = "a varchar", tx[] = "some text",
       bl[] = "\x01\x00\x02", bt[] = "\x05", e[] = "green", st[] = "x,y";
  // These count the bytes without the terminator: "1234.50" has 7. They must be kept in step with
  // the texts above.
  uint32_t dc_len = 7, c_len = 5, vc_len = 9, tx_len = 9, bl_len = 3, bt_len = 1, e_len = 5,
           st_len = 3;
  // February 29 exists only in leap years, so the date also checks that such a day is accepted.
  QUARN_TIME dt = make_time(TIME_KIND_DATE, 2024, 2, 29);
  // The day part counts as 24 hours: 1 day and 2 hours are expected back as hour 26, with the sign
  // kept in its own member.
  QUARN_TIME tm = make_time(TIME_KIND_TIME, 0, 0, 1, 2, 3, 4, true);  // -1 day 02:03:04
  QUARN_TIME dtm = make_time(TIME_KIND_DATETIME, 1999, 12, 31, 23, 59, 58);
  // In UTC this is the last second that a signed 32-bit count of seconds since 1970 can hold.
  QUARN_TIME ts = make_time(TIME_KIND_DATETIME, 2038, 1, 19, 3, 14, 7);
  // The entries follow the column order. For the strings the buffer length stays 0, and the size
  // of the value comes from the length variable instead.
  QUARN_BIND p[24] = {bind_of(TYPE_INT, &id),
                      bind_of(TYPE_TINYINT, &ti),
                      bind_of(TYPE_TINYINT, &tu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_SMALLINT, &si),
                      bind_of(TYPE_INT, &mi),
                      bind_of(TYPE_INT, &i),
                      bind_of(TYPE_INT, &iu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_BIGINT, &bi),
                      bind_of(TYPE_BIGINT, &bu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_FLOAT, &f),
                      bind_of(TYPE_DOUBLE, &d),
                      bind_of(TYPE_NUMERIC, dc, 0, &dc_len),
                      bind_of(TYPE_SMALLINT, &y),
                      bind_of(TYPE_DATE, &dt),
                      bind_of(TYPE_TIME, &tm),
                      bind_of(TYPE_DATETIME, &dtm),
                      bind_of(TYPE_TIMESTAMP, &ts),
                      bind_of(TYPE_FIXSTRING, c, 0, &c_len),
                      bind_of(TYPE_VARSTRING, vc, 0, &vc_len),
                      bind_of(TYPE_BLOB, tx, 0, &tx_len),
                      bind_of(TYPE_BLOB, bl, 0, &bl_len),
                      bind_of(TYPE_BLOB, bt, 0, &bt_len),
                      bind_of(TYPE_VARSTRING, e, 0, &e_len),
                      bind_of(TYPE_VARSTRING, st, 0, &st_len)};
  ASSERT_EQ(quarn_stmt_bind_param(ins.get(), p), 0) << quarn_stmt_error(ins.get());
  ASSERT_EQ(quarn_stmt_execute(ins.get()), 0) << quarn_stmt_error(ins.get());
  EXPECT_EQ(quarn_stmt_affected_rows(ins.get()), 1u);

  Statement sel = prepare("SELECT * FROM t");
  ASSERT_EQ(quarn_stmt_field_count(sel.get()), 24u);
  QUARN_RES *meta = quarn_stmt_result_metadata(sel.get());
  ASSERT_NE(meta, nullptr);
  QUARN_FIELD *fields = quarn_fetch_fields(meta);
  // The types are those of the columns, not of the parameters: mi was bound as INT and is reported
  // as MEDIUMINT. TEXT and BLOB share one code, and ENUM and SET are reported as fixed strings.
  const int32_t expected_types[24] = {
      TYPE_INT,       TYPE_TINYINT, TYPE_TINYINT, TYPE_SMALLINT, TYPE_MEDIUMINT, TYPE_INT,
      TYPE_INT,       TYPE_BIGINT,  TYPE_BIGINT,  TYPE_FLOAT,    TYPE_DOUBLE,    TYPE_NUMERIC,
      TYPE_YEAR,      TYPE_DATE,    TYPE_TIME,    TYPE_DATETIME, TYPE_TIMESTAMP, TYPE_FIXSTRING,
      TYPE_VARSTRING, TYPE_BLOB,    TYPE_BLOB,    TYPE_BIT,      TYPE_FIXSTRING, TYPE_FIXSTRING};
  for (int k = 0; k < 24; ++k)
    EXPECT_EQ(int32_t(fields[k].type), expected_types[k]) << fields[k].name;
  // Signed and unsigned columns have the same type code, so the flag alone tells tu from ti.
  EXPECT_NE(fields[2].flags & FIELD_FLAG_UNSIGNED, 0u);
  // The field array belongs to this result and must not be used after the free.
  quarn_free_result(meta);

  struct {
    int32_t id, mi, i;
    uint32_t iu;
    int8_t ti;
    uint8_t tu;
    int16_t si;
    uint16_t y;
    int64_t bi;
    uint64_t bu;
    float f;
    double d;
    QUARN_TIME dt, tm, dtm, ts;
    char dc[16], c[16], vc[40], tx[40], bl[8], bt[4], e[8], st[8];
  } out;
  // Cleared first, so that a column the fetch failed to write cannot pass on leftover stack
  // contents.
  std::memset(&out, 0, sizeof(out));
  // Indexed by column position, like the arrays around it. Only the string, blob and bit columns
  // use their entry; dc is column 11, for example.
  uint32_t len[24] = {};
  // Again in column order. The unsigned columns need the flag here as well, and the strings now
  // state how much room the buffer has.
  QUARN_BIND r[24] = {bind_of(TYPE_INT, &out.id),
                      bind_of(TYPE_TINYINT, &out.ti),
                      bind_of(TYPE_TINYINT, &out.tu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_SMALLINT, &out.si),
                      bind_of(TYPE_MEDIUMINT, &out.mi),
                      bind_of(TYPE_INT, &out.i),
                      bind_of(TYPE_INT, &out.iu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_BIGINT, &out.bi),
                      bind_of(TYPE_BIGINT, &out.bu, 0, nullptr, nullptr, nullptr, true),
                      bind_of(TYPE_FLOAT, &out.f),
                      bind_of(TYPE_DOUBLE, &out.d),
                      bind_of(TYPE_NUMERIC, out.dc, sizeof(out.dc), &len[11]),
                      bind_of(TYPE_YEAR, &out.y),
                      bind_of(TYPE_DATE, &out.dt),
                      bind_of(TYPE_TIME, &out.tm),
                      bind_of(TYPE_DATETIME, &out.dtm),
                      bind_of(TYPE_TIMESTAMP, &out.ts),
                      bind_of(TYPE_FIXSTRING, out.c, sizeof(out.c), &len[17]),
                      bind_of(TYPE_VARSTRING, out.vc, sizeof(out.vc), &len[18]),
                      bind_of(TYPE_BLOB, out.tx, sizeof(out.tx), &len[19]),
                      bind_of(TYPE_BLOB, out.bl, sizeof(out.bl), &len[20]),
                      bind_of(TYPE_BIT, out.bt, sizeof(out.bt), &len[21]),
                      bind_of(TYPE_FIXSTRING, out.e, sizeof(out.e), &len[22]),
                      bind_of(TYPE_FIXSTRING, out.st, sizeof(out.st), &len[23])};
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  ASSERT_EQ(quarn_stmt_bind_result(sel.get(), r), 0) << quarn_stmt_error(sel.get());
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(out.id, 1);
  EXPECT_EQ(out.ti, -100);
  EXPECT_EQ(out.tu, 200);
  EXPECT_EQ(out.si, -30000);
  EXPECT_EQ(out.mi, -8000000);
  EXPECT_EQ(out.i, -2000000000);
  EXPECT_EQ(out.iu, 4000000000u);
  EXPECT_EQ(out.bi, -9000000000000000000LL);
  EXPECT_EQ(out.bu, 18000000000000000000ULL);
  EXPECT_EQ(out.f, 1.5f);
  EXPECT_EQ(out.d, -2.25);
  EXPECT_STREQ(out.dc, "1234.50");
  EXPECT_EQ(out.y, 2024);
  EXPECT_EQ(out.dt.kind, TIME_KIND_DATE);
  // Folds three members into one number: 2024 * 10000 + 2 * 100 + 29 = 20240229.
  EXPECT_EQ(out.dt.year * 10000 + out.dt.month * 100 + out.dt.day, 20240229u);
  EXPECT_EQ(out.tm.kind, TIME_KIND_TIME);
  EXPECT_EQ(out.tm.negative, 1);
  EXPECT_EQ(out.tm.hour, 26u) << "a day and two hours";
  // Minute 3 and second 4 give 3 * 100 + 4 = 304.
  EXPECT_EQ(out.tm.minute * 100 + out.tm.second, 304u);
  EXPECT_EQ(out.dtm.kind, TIME_KIND_DATETIME);
  EXPECT_EQ(out.dtm.year, 1999u);
  EXPECT_EQ(out.dtm.second, 58u);
  EXPECT_EQ(out.ts.year, 2038u);
  // 03:14:07 becomes 3 * 10000 + 14 * 100 + 7 = 31407.
  EXPECT_EQ(out.ts.hour * 10000 + out.ts.minute * 100 + out.ts.second, 31407u);
  EXPECT_STREQ(out.c, "chars");
  EXPECT_STREQ(out.vc, "a varchar");
  EXPECT_EQ(std::string(out.tx, len[19]), "some text");
  // Compared by length, since a C string comparison would stop at the zero byte after the first
  // character.
  EXPECT_EQ(std::string(out.bl, len[20]), std::string("\x01\x00\x02", 3));
  EXPECT_EQ(std::string(out.bt, len[21]), "\x05");
  EXPECT_STREQ(out.e, "green");
  EXPECT_STREQ(out.st, "x,y");
  EXPECT_EQ(quarn_stmt_fetch(sel.get()), QUARN_NO_DATA);
}

TEST_F(TypesTest, TimesBeyondADayAndNegativeTimes) {
  // A TIME column holds a span and not just a time of day, so hours can pass 23. 838:59:59 is the
  // largest value MySQL allows.
  query("INSERT INTO t (id, tm) VALUES (1, '100:20:30'), (2, '-00:00:01'), (3, '838:59:59')");
  Statement sel = prepare("SELECT tm FROM t ORDER BY id");
  QUARN_TIME tm;
  QUARN_BIND r = bind_of(TYPE_TIME, &tm);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  ASSERT_EQ(quarn_stmt_bind_result(sel.get(), &r), 0);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  // Hours are not split into days: 100 stays 100 and does not become 4 days and 4 hours.
  EXPECT_EQ(tm.hour, 100u);
  EXPECT_EQ(tm.negative, 0);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  // With one second before zero the hours and minutes are 0, so the sign can live only in the
  // negative member.
  EXPECT_EQ(tm.negative, 1);
  EXPECT_EQ(tm.second, 1u);
  ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0);
  EXPECT_EQ(tm.hour, 838u);
}

// One value fetched into another buffer type.
struct Conversion {
  // Becomes part of the test name through the generator below, so it must be unique and made of
  // letters, digits or underscores.
  const char *name;
  const char *insert;  // values for (id, i, d, vc, tm, dt)
  // Column of t to select; it is pasted into the query text.
  const char *column;
  int32_t buffer_type;
  bool is_unsigned;
  // The size announced to the library. The test allocates four bytes more as a guard.
  uint32_t buffer_length;
  std::string expected;  // the first bytes of the buffer
  // True when the value does not fit the buffer type or size; the fetch then has to return
  // QUARN_DATA_TRUNCATED and set the error member.
  bool flag;
};

// gtest names a case by this instead of dumping its bytes (padding included).
void PrintTo(const Conversion &c, std::ostream *os) { *os << c.name; }

// Gives the bytes of a value as they lie in memory, so expectations follow the byte order of the
// machine running the test. Meant for plain types such as integers and doubles.
template <typename T>
std::string bytes_of(T value) {
  return std::string(reinterpret_cast<const char *>(&value), sizeof(T));
}

// TypesTest supplies the server and table, and the interface adds GetParam. The interface class is
// used because TypesTest already derives from the gtest base class.
struct ConversionTest : TypesTest, ::testing::WithParamInterface<Conversion> {};

TEST_P(ConversionTest, FetchesIntoOtherBufferTypes) {
  const Conversion &c = GetParam();
  query(std::string("INSERT INTO t (id, i, d, vc, tm, dtm) VALUES ") + c.insert);
  Statement sel = prepare(std::string("SELECT ") + c.column + " FROM t");
  // The four extra bytes keep their fill pattern unless the fetch writes past the announced
  // length.
  std::string buffer(c.buffer_length + 4, '\x5a');
  uint32_t length = 0;
  xo_bool is_null = 0, error = 0;
  QUARN_BIND r = bind_of(c.buffer_type, buffer.data(), c.buffer_length, &length, &is_null, &error,
                         c.is_unsigned);
  ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
  ASSERT_EQ(quarn_stmt_bind_result(sel.get(), &r), 0) << quarn_stmt_error(sel.get());
  EXPECT_EQ(quarn_stmt_fetch(sel.get()), c.flag ? QUARN_DATA_TRUNCATED : 0);
  EXPECT_EQ(error, c.flag ? 1 : 0);
  // Compares just as many bytes as the case lists: "42" with its terminator takes 3 of 8, and the
  // rest of the buffer is not looked at.
  EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
  // The guard must be untouched. This matters most for the long string: 5 of its 12 characters
  // fill the buffer, and a terminator would land in the guard.
  EXPECT_EQ(buffer.substr(c.buffer_length), std::string(4, '\x5a'));
}

// Some expectations are derived: 300 does not fit an unsigned byte and keeps its low 8 bits, 300 -
// 256 = 44, with the flag set. 3e9 is beyond 2147483647, the largest 32-bit integer. A fraction
// dropped from 1.5 raises no flag. A time turned into a datetime has year, month and day 0,
// followed by 12, 34 and 56.
const Conversion kConversions[] = {
    {"IntToText", "(1, 42, 0, '', '00:00:00', '2000-01-01')", "i", TYPE_VARSTRING, false, 8,
     std::string("42\0", 3), false},
    {"TextToIntWithOverflow", "(1, 0, 0, '300', '00:00:00', '2000-01-01')", "vc", TYPE_TINYINT,
     true, 1, bytes_of<uint8_t>(44), true},
    {"TextToBigint", "(1, 0, 0, '-1234567890123', '00:00:00', '2000-01-01')", "vc", TYPE_BIGINT,
     false, 8, bytes_of<int64_t>(-1234567890123LL), false},
    {"DoubleToIntTruncatesTowardZero", "(1, 0, 1.5, '', '00:00:00', '2000-01-01')", "d", TYPE_INT,
     false, 4, bytes_of<int32_t>(1), false},
    {"DoubleTooBigForInt", "(1, 0, 3e9, '', '00:00:00', '2000-01-01')", "d", TYPE_INT, false, 4, "",
     true},
    {"TimeToDatetime", "(1, 0, 0, '', '12:34:56', '2000-01-01')", "tm", TYPE_DATETIME, false,
     sizeof(QUARN_TIME),
     bytes_of<uint32_t>(0) + bytes_of<uint32_t>(0) + bytes_of<uint32_t>(0) +
         bytes_of<uint32_t>(12) + bytes_of<uint32_t>(34) + bytes_of<uint32_t>(56),
     false},
    {"DatetimeToText", "(1, 0, 0, '', '00:00:00', '2024-05-06 07:08:09')", "dtm", TYPE_VARSTRING,
     false, 32, std::string("2024-05-06 07:08:09\0", 20), false},
    {"LongStringIntoShortBuffer", "(1, 0, 0, 'abcdefghijkl', '00:00:00', '2000-01-01')", "vc",
     TYPE_VARSTRING, false, 5, "abcde", true},
    {"IntToDouble", "(1, -7, 0, '', '00:00:00', '2000-01-01')", "i", TYPE_DOUBLE, false, 8,
     bytes_of<double>(-7.0), false},
};

INSTANTIATE_TEST_SUITE_P(Values, ConversionTest, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<Conversion> &param_info) {
                           // Names the tests after the cases; without it gtest would number them.
                           return param_info.param.name;
                         });

TEST_F(TypesTest, NullIntoEveryBufferType) {
  // Only the id is given, and the schema sets no defaults, so the selected columns are NULL.
  query("INSERT INTO t (id) VALUES (1)");
  Statement sel = prepare("SELECT i, d, vc, tm, dtm, bl FROM t");
  // Twelve buffer types against six columns give 72 combinations, including pairs that differ in
  // kind, such as a BLOB column and a DATE buffer.
  const int32_t buffers[] = {TYPE_TINYINT,  TYPE_SMALLINT,  TYPE_INT,  TYPE_BIGINT,
                             TYPE_FLOAT,    TYPE_DOUBLE,    TYPE_TIME, TYPE_DATE,
                             TYPE_DATETIME, TYPE_VARSTRING, TYPE_BLOB, TYPE_NULL};
  for (int32_t type : buffers) {
    // The same statement runs once per buffer type, and the new buffers are bound after the
    // execute.
    ASSERT_EQ(quarn_stmt_execute(sel.get()), 0) << quarn_stmt_error(sel.get());
    char storage[6][64];
    // The pattern makes a write visible: for NULL the indicator is set and the first byte of the
    // buffer must stay as it was.
    std::memset(storage, 0x5a, sizeof(storage));
    xo_bool nulls[6] = {};
    QUARN_BIND r[6];
    for (int k = 0; k < 6; ++k) r[k] = bind_of(type, storage[k], 64, nullptr, &nulls[k]);
    ASSERT_EQ(quarn_stmt_bind_result(sel.get(), r), 0) << type;
    ASSERT_EQ(quarn_stmt_fetch(sel.get()), 0) << type;
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(nulls[k], 1) << "buffer type " << type << ", column " << k;
      EXPECT_EQ(storage[k][0], '\x5a') << "buffer type " << type << ", column " << k;
    }
    // Reading to the end also clears the pending rows, so that the next round can execute again.
    EXPECT_EQ(quarn_stmt_fetch(sel.get()), QUARN_NO_DATA);
  }
}

}  // namespace
