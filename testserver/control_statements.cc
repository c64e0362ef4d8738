/*
 * Carries out the statements that exist only for testing: arming faults, sending made-up OK, error
 * or raw replies, sleeping, and streaming generated rows. control_statement picks a branch by
 * verb, and the helpers tokenize the statement again, skipping its first two tokens. A stream
 * request is checked by parse_stream_request before send_text_stream sends header, rows and EOF,
 * with send_repeated_row doing the bulk work. Replies leave through the Session or its channel,
 * and a false result tells the caller that an error was sent or a step did not succeed.
 */
#include "control_statements.h"

#include <chrono>
#include <map>
#include <thread>

#include "protocol.h"
#include "session.h"
#include "sql_text.h"
#include "stream_columns.h"
#include "wire_format.h"

namespace testd {

namespace {

// key=value arguments after the verb; values may be quoted.
std::map<std::string, std::string> arguments(std::string_view sql,
                                             std::vector<std::string>* bare = nullptr) {
  std::map<std::string, std::string> out;
  std::vector<Token> toks;
  for (auto& t : tokenize(sql))
    if (t.kind != Token::space && t.kind != Token::comment) toks.push_back(t);
  // Tokens 0 and 1 are the QUARN_TESTD prefix and the verb, so arguments begin at index 2.
  for (size_t i = 2; i < toks.size(); ++i) {
    // A name may contain dashes: close-after-bytes.
    std::string name(toks[i].text);
    // The tokenizer yields each dash as its own token, so close - after - bytes is joined again
    // here, leaving i on the last piece.
    while (i + 2 < toks.size() && toks[i + 1].text == "-") {
      name += "-" + std::string(toks[i + 2].text);
      i += 2;
    }
    if (i + 2 < toks.size() && toks[i + 1].text == "=") {
      auto& v = toks[i + 2];
      std::string value = (v.kind == Token::quoted || v.kind == Token::dquoted)
                              ? unquote(v.text)
                              : std::string(v.text);
      // Negative numbers arrive as "-" then the number.
      if (v.text == "-" && i + 3 < toks.size()) {
        value = "-" + std::string(toks[i + 3].text);
        ++i;
      }
      // Moves i onto the last token of the value, so that the list loop can look for a comma right
      // behind it. For a=-5 the extra step above has already accounted for the minus sign.
      i += 2;
      // A list value: a,b,c.
      while (i + 2 < toks.size() && toks[i + 1].text == ",") {
        value += "," + std::string(toks[i + 2].text);
        i += 2;
      }
      // Keys are stored in upper case, so lookups must use upper-case names. When a key is
      // repeated, the last value wins.
      out[to_upper(name)] = value;
    } else if (bare) {
      bare->push_back(name);
    }
  }
  return out;
}

// Base 0 lets strtoull accept 0x10 as 16, but also reads 010 as octal 8. The fallback applies only
// to a missing key; text that is not a number gives 0.
uint64_t number(const std::map<std::string, std::string>& args, const char* key,
                uint64_t fallback) {
  auto it = args.find(key);
  if (it == args.end()) return fallback;
  return std::strtoull(it->second.c_str(), nullptr, 0);
}

// Spaces and quotes are dropped first, so "0a 1F" gives the bytes 10 and 31. An odd digit count or
// any other character fails, and out may then hold the bytes decoded so far.
bool from_hex(const std::string& hex, std::string& out) {
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != '\'' && c != '"') digits.push_back(c);
  if (digits.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    int a = val(digits[i]), b = val(digits[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return true;
}

// Joins what follows the verb without spaces or comments, so hex bytes may be written apart: 00 00
// 01 becomes "000001".
std::string after_verb(std::string_view sql) {
  std::vector<Token> toks;
  for (auto& t : tokenize(sql))
    if (t.kind != Token::space && t.kind != Token::comment) toks.push_back(t);
  std::string rest;
  for (size_t i = 2; i < toks.size(); ++i) rest += std::string(toks[i].text);
  return rest;
}

}  // namespace

bool parse_stream_request(std::string_view sql, StreamRequest& request, std::string& error) {
  auto args = arguments(sql);
  request.rows = number(args, "ROWS", 0);
  request.cols = static_cast<uint32_t>(number(args, "COLS", 1));
  request.width = static_cast<uint32_t>(number(args, "WIDTH", 8));
  auto t = args.find("TYPES");
  if (t != args.end()) {
    request.types = t->second;
    uint64_t row_bytes = 0, count = 0;
    size_t start = 0;
    while (start <= request.types.size()) {
      size_t comma = request.types.find(',', start);
      std::string type = request.types.substr(
          start, comma == std::string::npos ? std::string::npos : comma - start);
      // Estimates the row size per type: varchar100 counts 100 + 9, anything else 12, so
      // "int,varchar100" makes 121 bytes in 2 columns.
      row_bytes +=
          type.rfind("varchar", 0) == 0 ? std::strtoull(type.c_str() + 7, nullptr, 10) + 9 : 12;
      ++count;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (count > 4096 || row_bytes > 256'000'000) {
      error = "STREAM types make rows of at most 4096 columns and 256000000 bytes";
      return false;
    }
  }
  // The product is taken in 64 bits because 4096 columns of 16000000 bytes are 65536000000, which
  // would wrap in 32 bits. The check also runs when TYPES is given, where the default COLS and
  // WIDTH pass it.
  if (request.cols == 0 || request.cols > 4096 || request.width > 16'000'000 ||
      static_cast<uint64_t>(request.cols) * request.width > 256'000'000) {
    error =
        "STREAM needs 1 to 4096 columns of at most 16000000 bytes, at most 256000000 bytes a row";
    return false;
  }
  return true;
}

bool send_text_stream(Session& s, const StreamRequest& request, uint16_t extra) {
  auto columns = stream_columns(request, s.charset());
  if (!s.send_result_header(columns.defs)) return false;
  std::string row;
  // Every row is identical, so the payload is built once, each value behind its length. With zero
  // rows the client still gets the header and the EOF, an empty result.
  for (auto& v : columns.text_values) {
    append_lenenc(row, v.size());
    row += v;
  }
  if (!send_repeated_row(s, row, request.rows)) return false;
  return s.send_eof(extra);
}

bool send_repeated_row(Session& s, const std::string& row, uint64_t count) {
  // A row of kMaxPacketChunk bytes or more does not go through the single-header framing below, so
  // it is left to write_packet.
  if (row.size() >= kMaxPacketChunk || s.rows_limited()) {
    // One packet at a time: a close-after-rows fault must cut between rows.
    for (uint64_t i = 0; i < count; ++i)
      if (!s.row_allowed() || !s.channel().write_packet(row)) return false;
    return true;
  }
  // One block of framed rows, copied as often as needed; sequence numbers are renumbered.
  uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, (256 * 1024) / (row.size() + 4)));
  auto framed = [&](uint32_t n) {
    std::string b;
    b.reserve(n * (row.size() + 4));
    for (uint32_t i = 0; i < n; ++i) {
      // The packet header is the length in three bytes, lowest first, then a sequence number left
      // at 0 here: 300 bytes give 2C 01 00 00.
      char h[4] = {static_cast<char>(row.size() & 0xFF),
                   static_cast<char>((row.size() >> 8) & 0xFF),
                   static_cast<char>((row.size() >> 16) & 0xFF), 0};
      b.append(h, 4);
      b += row;
    }
    return b;
  };
  std::string block = framed(per_block);
  uint64_t left = count;
  while (left > 0) {
    // The last block may be shorter and is then framed afresh: 10000 rows at 4096 a block go out
    // as 4096, 4096 and 1808.
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, per_block));
    if (!s.channel().write_framed(n == per_block ? block : framed(n), n)) return false;
    left -= n;
  }
  return true;
}

bool control_statement(Session& s, std::string_view sql, const std::string& verb, uint16_t extra) {
  if (verb == "FAULT") {
    std::vector<std::string> bare;
    auto args = arguments(sql, &bare);
    // Everything is collected in a fresh plan and armed only once all names have parsed, so one
    // bad fault leaves the session's faults as they were.
    FaultPlan f;
    for (auto& [k, v] : args) {
      std::string text = k + "=" + v;
      if (!parse_fault(text, f)) {
        s.send_error({ER_WRONG_ARGUMENTS, "HY000", "Unknown fault: " + text});
        return false;
      }
    }
    for (auto& b : bare) {
      if (!parse_fault(b, f)) {
        s.send_error({ER_WRONG_ARGUMENTS, "HY000", "Unknown fault: " + b});
        return false;
      }
    }
    s.arm_faults(f);
    return s.send_ok({}, extra);
  }
  if (verb == "STREAM") {
    StreamRequest request;
    std::string error;
    if (!parse_stream_request(sql, request, error)) {
      s.send_error({ER_WRONG_ARGUMENTS, "HY000", error});
      return false;
    }
    return send_text_stream(s, request, extra);
  }
  if (verb == "OK") {
    auto args = arguments(sql);
    OkInfo ok;
    ok.affected_rows = number(args, "AFFECTED", 0);
    ok.insert_id = number(args, "INSERT_ID", 0);
    auto info = args.find("INFO");
    if (info != args.end()) ok.info = info->second;
    // Must be set before send_ok, whose reply it is meant for. STATUS is ORed into the caller's
    // bits, so it can add status flags but not clear them.
    s.warnings_for_next_ok = static_cast<uint16_t>(number(args, "WARNINGS", 0));
    return s.send_ok(ok, static_cast<uint16_t>(extra | number(args, "STATUS", 0)));
  }
  if (verb == "ERROR") {
    auto args = arguments(sql);
    ServerError e{static_cast<uint16_t>(number(args, "NUMBER", ER_UNKNOWN_ERROR)), "HY000",
                  "Error on request"};
    // Testing with count first matters, since operator[] on a missing key would insert an empty
    // string and overwrite the default.
    if (args.count("SQLSTATE")) e.sqlstate = args["SQLSTATE"];
    if (args.count("MESSAGE")) e.message = args["MESSAGE"];
    s.send_error(e);
    return false;
  }
  if (verb == "REPLY" || verb == "NEXT") {
    std::string text = after_verb(sql);
    // The dash splits NEXT-REPLY into tokens, so the verb is only NEXT and the joined text starts
    // with "-REPLY", which is checked and cut off before the hex is decoded.
    if (verb == "NEXT") {  // NEXT-REPLY hex
      if (to_upper(text.substr(0, 6)) != "-REPLY") {
        s.send_error({ER_WRONG_ARGUMENTS, "HY000", "Unknown QUARN_TESTD statement: NEXT"});
        return false;
      }
      text = text.substr(6);
    }
    std::string payload;
    if (!from_hex(text, payload)) {
      s.send_error({ER_WRONG_ARGUMENTS, "HY000", "REPLY needs hexadecimal bytes"});
      return false;
    }
    // REPLY sends the bytes as the answer to this very statement, with no OK after them;
    // NEXT-REPLY stores them and answers this one with an OK.
    if (verb == "REPLY") return s.channel().write_packet(payload);
    s.set_next_reply(payload);
    return s.send_ok({}, extra);
  }
  if (verb == "SLEEP") {
    auto args = arguments(sql);
    // Blocks the calling thread, so the OK leaves only after the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(number(args, "MS", 0)));
    return s.send_ok({}, extra);
  }
  s.send_error({ER_WRONG_ARGUMENTS, "HY000", "Unknown QUARN_TESTD statement: " + verb});
  return false;
}

}  // namespace testd
