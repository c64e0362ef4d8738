/*
 * Builds the column definitions of a synthetic result set along with one ready-made value per
 * column, encoded both as text and as a binary row field. The type names come from the request, or
 * are filled in as varchar entries when it gives none. One loop then appends to the three output
 * vectors in step, so an index means the same column in each.
 */
#include "stream_columns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "protocol.h"
#include "wire_format.h"

namespace testd {

StreamColumns stream_columns(const StreamRequest& request, uint16_t charset) {
  StreamColumns out;
  std::vector<std::string> types;
  if (request.types.empty()) {
    for (uint32_t i = 0; i < request.cols; ++i)
      types.push_back("varchar" + std::to_string(request.width));
  } else {
    std::stringstream ss(request.types);
    std::string t;
    while (std::getline(ss, t, ',')) types.push_back(t);
  }
  int n = 0;
  for (auto& t : types) {
    ColumnDef c;
    c.name = c.org_name = "c" + std::to_string(++n);
    c.table = c.org_table = "stream";
    c.db = "test";
    PayloadWriter bin;
    if (t == "int") {
      c.type = TYPE_INT;
      c.length = 11;
      c.flags = FIELD_FLAG_NOT_NULL;
      out.text_values.push_back("123456789");
      bin.u32(123456789);
    } else if (t == "bigint") {
      c.type = TYPE_BIGINT;
      c.length = 20;
      c.flags = FIELD_FLAG_NOT_NULL;
      out.text_values.push_back("1234567890123456");
      bin.u64(1234567890123456ull);
    } else if (t == "double") {
      c.type = TYPE_DOUBLE;
      c.length = 22;
      c.decimals = 31;
      c.flags = FIELD_FLAG_NOT_NULL;
      out.text_values.push_back("3.25");
      double d = 3.25;
      uint64_t bits;
      // The binary row carries the eight raw bytes of the double, so its bit pattern is copied,
      // not its numeric value.
      std::memcpy(&bits, &d, 8);
      bin.u64(bits);
    } else if (t == "datetime") {
      c.type = TYPE_DATETIME;
      c.length = 19;
      c.flags = FIELD_FLAG_NOT_NULL | FIELD_FLAG_BINARY;
      out.text_values.push_back("2024-05-06 07:08:09");
      // The leading 7 counts the bytes that follow: two for the year and one each for month, day,
      // hour, minute and second.
      bin.u8(7).u16(2024).u8(5).u8(6).u8(7).u8(8).u8(9);
    } else {
      uint32_t width = request.width;
      // "varchar32" gives 32, while plain "varchar" or an unknown type name keeps the request's
      // width.
      if (t.rfind("varchar", 0) == 0 && t.size() > 7)
        width = static_cast<uint32_t>(std::strtoul(t.c_str() + 7, nullptr, 10));
      width = std::min<uint32_t>(width, 16'000'000);
      c.type = TYPE_VARSTRING;
      c.length = width;
      c.charset = charset;
      std::string v(width, 'x');
      out.text_values.push_back(v);
      bin.lenenc_text(v);
    }
    if (c.type != TYPE_VARSTRING) c.charset = kBinaryCharset;
    out.binary_values.push_back(bin.take());
    out.defs.push_back(c);
  }
  return out;
}

}  // namespace testd
