// Arbitrary column metadata and binary rows to the statement row reader and the conversions,
// and arbitrary server replies to prepare + execute + fetch: no crash, no leak, no read past a
// row or a packet.
//
// The first input byte chooses the mode. Even: the input describes up to 12 columns (type,
// flags, width, decimals, buffer type, buffer size, signedness: 7 bytes each) followed by rows
// (a 2-byte length and that many row bytes each); every row lives in an allocation of exactly
// its size, so a read past its end is caught. Odd: the input after it is what the server sends
// after the handshake, read by a prepare, an execute and fetches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/transport_connect.h"
#include "stmt/statement.h"
#include "fuzz/server_stream.h"

namespace {

const int32_t kTypes[] = {TYPE_DECIMAL,
                          TYPE_TINYINT,
                          TYPE_SMALLINT,
                          TYPE_INT,
                          TYPE_FLOAT,
                          TYPE_DOUBLE,
                          TYPE_NULL,
                          TYPE_TIMESTAMP,
                          TYPE_BIGINT,
                          TYPE_MEDIUMINT,
                          TYPE_DATE,
                          TYPE_TIME,
                          TYPE_DATETIME,
                          TYPE_YEAR,
                          TYPE_DATE_TEXT,
                          TYPE_VARCHAR,
                          TYPE_BIT,
                          TYPE_NUMERIC,
                          TYPE_ENUM,
                          TYPE_SET,
                          TYPE_TINYBLOB,
                          TYPE_MEDIUMBLOB,
                          TYPE_LONGBLOB,
                          TYPE_BLOB,
                          TYPE_VARSTRING,
                          TYPE_FIXSTRING,
                          TYPE_GEOMETRY,
                          100,
                          -1};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

struct Reader {
  const uint8_t *p;
  const uint8_t *end;
  bool take(size_t n) { return static_cast<size_t>(end - p) >= n; }
  uint8_t byte() { return p < end ? *p++ : 0; }
};

void fuzz_rows(Reader in) {
  const uint32_t columns = 1 + in.byte() % 12;
  QUARN_FIELD fields[12];
  QUARN_BIND binds[12];
  std::vector<unsigned char> buffers[12];
  uint32_t lengths[12];
  xo_bool nulls[12], errors[12];
  std::memset(fields, 0, sizeof(fields));
  std::memset(binds, 0, sizeof(binds));
  for (uint32_t i = 0; i < columns; ++i) {
    // Column types come from one byte on the wire; buffer types may be anything.
    fields[i].type = static_cast<enum quarn_field_type>(kTypes[in.byte() % kTypeCount] & 0xFF);
    uint8_t flags = in.byte();
    fields[i].flags =
        ((flags & 1) ? FIELD_FLAG_UNSIGNED : 0) | ((flags & 2) ? FIELD_FLAG_ZEROFILL : 0);
    fields[i].length = in.byte();
    fields[i].decimals = in.byte() % 40;
    binds[i].buffer_type = kTypes[in.byte() % kTypeCount];
    uint8_t size = in.byte();
    // Date and time buffers are records; everything else gets the size the input asks for.
    bool is_record = binds[i].buffer_type == TYPE_DATE || binds[i].buffer_type == TYPE_TIME ||
                     binds[i].buffer_type == TYPE_DATETIME ||
                     binds[i].buffer_type == TYPE_TIMESTAMP;
    buffers[i].assign(is_record ? sizeof(QUARN_TIME) : std::max<size_t>(size, 8), 0);
    binds[i].buffer = buffers[i].data();
    binds[i].buffer_length = is_record ? sizeof(QUARN_TIME) : size;
    binds[i].is_unsigned = in.byte() & 1;
    binds[i].length = &lengths[i];
    binds[i].is_null = &nulls[i];
    binds[i].error = &errors[i];
  }
  // The statement record as a prepared statement without a connection holds it.
  auto *s = static_cast<QUARN_STMT *>(std::calloc(1, sizeof(QUARN_STMT)));
  init_root(&s->arena, 2048, 0);
  init_root(&s->stored.alloc, 4096, 0);
  s->state = STMT_STATE_EXECUTED;
  s->field_count = columns;
  s->fields = fields;
  QUARN_BIND result_binds[12];
  s->result_binds = result_binds;
  s->read_row = read_row_buffered;
  std::vector<std::vector<unsigned char>> rows;
  while (in.take(2)) {
    size_t n = in.byte();
    n |= size_t(in.byte()) << 8;
    if (!in.take(n)) n = static_cast<size_t>(in.end - in.p);
    std::vector<unsigned char> storage(sizeof(QUARN_ROWS) + n);
    std::memcpy(storage.data() + sizeof(QUARN_ROWS), in.p, n);
    in.p += n;
    rows.push_back(std::move(storage));
  }
  QUARN_ROWS *previous = nullptr;
  for (auto &storage : rows) {
    auto *node = reinterpret_cast<QUARN_ROWS *>(storage.data());
    node->data = reinterpret_cast<QUARN_ROW>(node + 1);
    node->length = static_cast<uint32_t>(storage.size() - sizeof(QUARN_ROWS) + 1);
    node->next = nullptr;
    if (previous != nullptr) {
      previous->next = node;
    } else {
      s->stored.data = node;
    }
    previous = node;
    s->stored.rows++;
  }
  s->row_cursor = s->stored.data;
  if (quarn_stmt_bind_result(s, binds) == 0) {
    s->results_bound = 3;
    for (QUARN_ROWS *r = s->stored.data; r != nullptr; r = r->next) stmt_measure_row(s, r);
    for (size_t k = 0; k < rows.size() + 1; ++k) {
      int rc = quarn_stmt_fetch(s);
      if (rc == 0 || rc == QUARN_DATA_TRUNCATED) {
        for (uint32_t c = 0; c < columns; ++c) {
          unsigned char piece[16];
          uint32_t piece_length = 0;
          QUARN_BIND b;
          std::memset(&b, 0, sizeof(b));
          b.buffer_type = c % 2 ? TYPE_VARSTRING : TYPE_BIGINT;
          b.buffer = piece;
          b.buffer_length = sizeof(piece);
          b.length = &piece_length;
          quarn_stmt_fetch_column(s, &b, c, c * 3);
        }
      } else if (rc != QUARN_NO_DATA) {
        quarn_stmt_data_seek(s, k);  // skip past the bad row and go on
      }
    }
  }
  free_root(&s->stored.alloc, 0);
  free_root(&s->arena, 0);
  std::free(s);
}

// ------------------------------------------------------------------ whole server replies

using quarn::fuzz::fuzz_transport;
using quarn::fuzz::server_stream;
using quarn::fuzz::valid_handshake;

void fuzz_replies(const uint8_t *data, size_t size) {
  server_stream = valid_handshake();
  server_stream.append(reinterpret_cast<const char *>(data), size);
  QUARN *h = quarn_init(nullptr);
  if (h == nullptr) return;
  quarn::connect_transport_override = fuzz_transport;
  QUARN *connected = quarn_real_connect(h, "127.0.0.1", "fuzz", "", nullptr, 0, nullptr, 0);
  quarn::connect_transport_override = nullptr;
  if (connected != nullptr) {
    QUARN_STMT *s = quarn_stmt_init(h);
    if (s != nullptr && quarn_stmt_prepare(s, "SELECT ?", 8) == 0) {
      int32_t param = 7;
      QUARN_BIND p[4];
      std::memset(p, 0, sizeof(p));
      for (auto &b : p) b.buffer_type = TYPE_INT, b.buffer = &param;
      if (quarn_stmt_param_count(s) <= 4) quarn_stmt_bind_param(s, p);
      uint32_t cursor = size % 3 == 0 ? CURSOR_TYPE_READ_ONLY : CURSOR_TYPE_NO_CURSOR;
      quarn_stmt_attr_set(s, STMT_ATTR_CURSOR_TYPE, &cursor);
      xo_bool measure = size % 2;
      quarn_stmt_attr_set(s, STMT_ATTR_UPDATE_MAX_LENGTH, &measure);
      if (quarn_stmt_execute(s) == 0) {
        uint32_t columns = quarn_stmt_field_count(s);
        std::vector<QUARN_BIND> r(columns);
        std::vector<std::string> storage(columns, std::string(40, '\0'));
        for (uint32_t c = 0; c < columns; ++c) {
          std::memset(&r[c], 0, sizeof(QUARN_BIND));
          r[c].buffer_type = c % 3 == 0 ? TYPE_VARSTRING : c % 3 == 1 ? TYPE_DOUBLE : TYPE_DATETIME;
          r[c].buffer = storage[c].data();
          r[c].buffer_length = 40;
        }
        if (size % 5 == 0) quarn_stmt_store_result(s);
        if (columns > 0) quarn_stmt_bind_result(s, r.data());
        for (int k = 0; k < 64; ++k) {
          int rc = quarn_stmt_fetch(s);
          if (rc != 0 && rc != QUARN_DATA_TRUNCATED) break;
        }
      }
    }
    quarn_stmt_close(s);
  }
  quarn_close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    fuzz_rows(Reader{data + 1, data + size});
  } else {
    fuzz_replies(data + 1, size - 1);
  }
  return 0;
}
