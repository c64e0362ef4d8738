#include "replies.h"

#include "wire_format.h"

namespace testd {

std::string ok_payload(const ReplyFormat& f, const OkInfo& ok) {
  PayloadWriter w;
  w.u8(0).lenenc(ok.affected_rows).lenenc(ok.insert_id);
  if (f.protocol_41) {
    w.u16(ok.status).u16(ok.warnings);
  } else if (f.transactions) {
    w.u16(ok.status);
  }
  if (!ok.info.empty()) w.lenenc_text(ok.info);
  return w.take();
}

std::string error_payload(const ReplyFormat& f, const ServerError& e) {
  PayloadWriter w;
  w.u8(255).u16(e.number);
  if (f.protocol_41) {
    std::string state = e.sqlstate;
    // The state field has a fixed width of five, so a short state is padded and a long one cut:
    // "HY" goes out as "HY000".
    state.resize(5, '0');
    w.u8('#').bytes(state);
  }
  w.bytes(e.message.substr(0, 511));
  return w.take();
}

std::string eof_payload(const ReplyFormat& f, uint16_t warnings, uint16_t status) {
  PayloadWriter w;
  w.u8(254);
  if (f.protocol_41) w.u16(warnings).u16(status);
  return w.take();
}

std::string column_def_payload(const ReplyFormat& f, const ColumnDef& c, bool with_default) {
  PayloadWriter w;
  if (f.protocol_41) {
    w.lenenc_text("def").lenenc_text(c.db).lenenc_text(c.table).lenenc_text(c.org_table);
    w.lenenc_text(c.name).lenenc_text(c.org_name);
    w.u8(12).u16(c.charset).u32(c.length).u8(c.type).u16(c.flags).u8(c.decimals).u16(0);
  } else {
    w.lenenc_text(c.table).lenenc_text(c.name);
    w.u8(3).u24(c.length > 0xFFFFFF ? 0xFFFFFF : c.length);
    w.u8(1).u8(c.type);
    if (f.long_flag) {
      w.u8(3).u16(c.flags).u8(c.decimals);
    } else {
      w.u8(2).u8(static_cast<uint8_t>(c.flags & 0xFF)).u8(c.decimals);
    }
  }
  if (with_default) {
    if (c.default_value)
      w.lenenc_text(*c.default_value);
    else
      w.null_marker();
  }
  return w.take();
}

std::string text_row_payload(const std::vector<std::optional<std::string>>& values) {
  std::string out;
  size_t total = 0;
  // Nine is the longest length prefix, a marker byte plus eight length bytes; a null takes a
  // single byte.
  for (auto& v : values) total += v ? v->size() + 9 : 1;
  out.reserve(total);
  for (auto& v : values) {
    if (!v) {
      out.push_back(static_cast<char>(251));
    } else {
      append_lenenc(out, v->size());
      out.append(*v);
    }
  }
  return out;
}

}  // namespace testd
