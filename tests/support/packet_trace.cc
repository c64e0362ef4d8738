// The packet trace: splits what the transport carries into packets (and compressed frames),
// follows the exchange far enough to know what each packet is, and writes one line per packet.
// It reads the bytes on its own, with none of the library's packet code, so that a fault there
// shows in the trace instead of being repeated by it.
#include "tests/support/packet_trace.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/transport_connect.h"
#include "net/tcp.h"
#include "net/vio.h"
#include "tests/support/test_paths.h"

namespace quarn_test {
namespace {

// Puts itself between the client library and its socket by replacing the transport's read, write
// and free slots, and copies the bytes that pass into one stream per direction. feed cuts the
// streams into packets, unpacking frames first, and client_packet or server_packet turns each into
// text. Those two share the expectations, capabilities, last command and column lists, so packets
// must arrive in wire order to be understood. The slots receive no context argument and find the
// trace through this pointer, which limits the program to one trace at a time.
PacketTrace *active = nullptr;

// The transport reads ahead, and the packet layer takes whole packets straight from that
// buffer without calling the transport, so bytes are traced when they enter it: what a read
// hands over and what it leaves buffered. A read served from the buffer was traced already.
size_t traced_read(VIO *vio, unsigned char *buffer, size_t size) {
  PacketTrace *t = active;
  // Must be sampled before the read, which moves these pointers. If 4 bytes are asked for and the
  // transport fetches 100, 4 are traced from buffer and 96 from read_pos; the later reads that
  // hand out those 96 are skipped.
  bool buffered_before = vio->read_pos < vio->read_end;
  size_t got = t->read_(vio, buffer, size);
  if (buffered_before || got == 0 || got == static_cast<size_t>(-1)) return got;
  t->bytes_received(buffer, got);
  if (vio->read_pos < vio->read_end)
    t->bytes_received(vio->read_pos, static_cast<size_t>(vio->read_end - vio->read_pos));
  return got;
}

size_t traced_write(VIO *vio, const unsigned char *buffer, size_t size) {
  PacketTrace *t = active;
  size_t sent = t->write_(vio, buffer, size);
  // Traces what the transport accepted, not what was offered; the rest is traced when it is
  // written again.
  if (sent != 0 && sent != static_cast<size_t>(-1)) t->bytes_sent(buffer, sent);
  return sent;
}

void traced_free(VIO *vio) {
  void (*free_vio)(VIO *) = active->free_;
  // Detaching has to come before the free, because it writes to the transport's slots. It also
  // nulls vio_, so the destructor won't touch freed memory.
  active->detach();
  free_vio(vio);
}

VIO *traced_transport(QUARN *) {
  PacketTrace *t = active;
  VIO *vio = nullptr;
  int system_error = 0;
  if (quarn::connect_tcp_transport(t->host_.c_str(), t->port_, 0, &vio, &system_error) != 0) {
    // A failed connect may still have produced a transport, which is released here because attach
    // never sees it.
    if (vio != nullptr) vio->vio_free(vio);
    return nullptr;
  }
  t->attach(vio);
  return vio;
}

// Reads the fields of one payload; a read past its end gives zeros and clears ok.
struct Reader {
  // A reference, so the string must outlive the Reader and must not be changed while fields are
  // still being read.
  const std::string &p;
  size_t at = 0;
  bool ok = true;

  // Callers set at directly and may put it past the end of a short payload; the test keeps the
  // subtraction from wrapping.
  size_t left() const { return at < p.size() ? p.size() - at : 0; }
  // Reads little-endian, up to 8 bytes: 0x10 0x27 gives 0x2710, which is 10000. On a short payload
  // at jumps to the end, so later fields fail too instead of being read from the wrong place.
  uint64_t number(size_t width) {
    if (left() < width) {
      ok = false;
      at = p.size();
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
      v |= uint64_t(static_cast<unsigned char>(p[at + i])) << (8 * i);
    at += width;
    return v;
  }
  // A length-encoded number; *is_null for the null marker.
  uint64_t length(bool *is_null = nullptr) {
    unsigned first = static_cast<unsigned>(number(1));
    if (is_null != nullptr) *is_null = first == 251;
    if (first < 251) return first;
    if (first == 251) return 0;
    // The first byte selects the width of the number after it: 252, 0x2C, 0x01 is 300.
    return number(first == 252 ? 2 : first == 253 ? 3 : 8);
  }
  std::string bytes(size_t n) {
    if (left() < n) {
      ok = false;
      n = left();
    }
    std::string s = p.substr(at, n);
    at += n;
    return s;
  }
  std::string length_text(bool *is_null = nullptr) {
    uint64_t n = length(is_null);
    // A length beyond the payload is cut by bytes(), which returns what is left and clears ok.
    return bytes(static_cast<size_t>(n));
  }
  std::string nul_text() {
    size_t end = p.find('\0', at);
    // Without a terminator the rest of the payload is taken as the text, and ok is cleared.
    if (end == std::string::npos) {
      ok = false;
      end = p.size();
    }
    std::string s = p.substr(at, end - at);
    at = end < p.size() ? end + 1 : end;
    return s;
  }
};

std::string format(const char *pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  // Output is cut at 255 characters, so line() appends the decoded text itself instead of passing
  // it through here.
  vsnprintf(text, sizeof(text), pattern, args);
  va_end(args);
  return text;
}

// A value in quotes, bytes outside printable ASCII as \xNN, cut after 60 characters.
std::string in_quotes(const std::string &s) {
  std::string out = "\"";
  size_t n = 0;
  for (unsigned char c : s) {
    // The limit counts input bytes, not printed characters: 60 bytes are shown whole, and the 61st
    // becomes the dots. Quotes and backslashes are escaped below, so a quoted value has one
    // reading.
    if (++n > 60) {
      out += "...";
      break;
    }
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += format("\\x%02x", c);
    }
  }
  return out + "\"";
}

bool is_end_of_data(const std::string &p) {
  // 254 also starts an eight-byte length in a row, but such a packet has at least 1 + 8 = 9 bytes,
  // so a shorter one must be the end marker.
  return !p.empty() && uint8_t(p[0]) == 254 && p.size() < 9;
}

const char *command_name(int code) {
  switch (code) {
    case CMD_QUIT:
      return "CMD_QUIT";
    case CMD_INIT_DB:
      return "CMD_INIT_DB";
    case CMD_QUERY:
      return "CMD_QUERY";
    case CMD_FIELD_LIST:
      return "CMD_FIELD_LIST";
    case CMD_REFRESH:
      return "CMD_REFRESH";
    case CMD_SHUTDOWN:
      return "CMD_SHUTDOWN";
    case CMD_STATISTICS:
      return "CMD_STATISTICS";
    case CMD_PROCESS_INFO:
      return "CMD_PROCESS_INFO";
    case CMD_KILL:
      return "CMD_KILL";
    case CMD_DEBUG:
      return "CMD_DEBUG";
    case CMD_PING:
      return "CMD_PING";
    case CMD_CHANGE_USER:
      return "CMD_CHANGE_USER";
    case CMD_PREPARE:
      return "CMD_PREPARE";
    case CMD_EXECUTE:
      return "CMD_EXECUTE";
    case CMD_LONG_DATA:
      return "CMD_LONG_DATA";
    case CMD_CLOSE_STMT:
      return "CMD_CLOSE_STMT";
    case CMD_RESET_STMT:
      return "CMD_RESET_STMT";
    case CMD_SET_OPTION:
      return "CMD_SET_OPTION";
    case CMD_FETCH:
      return "CMD_FETCH";
    default:
      return nullptr;
  }
}

// One value of the binary protocol by its type code; false when it runs past the payload.
bool binary_value(Reader &r, int type, bool is_unsigned, std::string *out) {
  auto integer = [&](size_t width) {
    uint64_t v = r.number(width);
    if (is_unsigned) {
      *out = format("%llu", static_cast<unsigned long long>(v));
    } else {
      // Moves the value's sign bit to bit 63 and back to extend it: for one byte the shift is 56,
      // and 0xFF becomes -1.
      const int shift = int(64 - 8 * width);
      *out = format("%lld", static_cast<long long>(static_cast<int64_t>(v << shift) >> shift));
    }
  };
  switch (type) {
    case TYPE_NULL:
      *out = "NULL";
      break;
    case TYPE_TINYINT:
      integer(1);
      break;
    case TYPE_SMALLINT:
    case TYPE_YEAR:
      integer(2);
      break;
    case TYPE_INT:
    case TYPE_MEDIUMINT:
      integer(4);
      break;
    case TYPE_BIGINT:
      integer(8);
      break;
    case TYPE_FLOAT: {
      uint32_t bits = static_cast<uint32_t>(r.number(4));
      float f;
      // number() has already put the bytes in order, so copying the bits works whatever the host's
      // byte order.
      memcpy(&f, &bits, 4);
      *out = format("%g", double(f));
      break;
    }
    case TYPE_DOUBLE: {
      uint64_t bits = r.number(8);
      double d;
      memcpy(&d, &bits, 8);
      *out = format("%g", d);
      break;
    }
    case TYPE_DATE:
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP: {
      std::string v = r.bytes(static_cast<size_t>(r.number(1)));
      // The value has its own Reader, so a short one does not clear r.ok. Length 0 therefore
      // prints as 0000-00-00; 4 bytes hold a date, 7 add the time and 11 the microseconds.
      Reader d{v};
      // Separate declarators are evaluated left to right, as the field order needs. Calls placed
      // directly among format's arguments would have no such order.
      unsigned year = unsigned(d.number(2)), month = unsigned(d.number(1)),
               day = unsigned(d.number(1));
      *out = format("%04u-%02u-%02u", year, month, day);
      if (v.size() >= 7) {
        unsigned h = unsigned(d.number(1)), m = unsigned(d.number(1)), s = unsigned(d.number(1));
        *out += format(" %02u:%02u:%02u", h, m, s);
      }
      if (v.size() >= 11) *out += format(".%06u", unsigned(d.number(4)));
      break;
    }
    case TYPE_TIME: {
      std::string v = r.bytes(static_cast<size_t>(r.number(1)));
      Reader t{v};
      // Sign, four bytes of days, then hours, minutes and seconds make 8 bytes; 12 include
      // microseconds. An empty value prints as zero.
      bool negative = t.number(1) != 0;
      unsigned days = unsigned(t.number(4)), h = unsigned(t.number(1)), m = unsigned(t.number(1)),
               s = unsigned(t.number(1));
      *out = format("%s%ud %02u:%02u:%02u", negative ? "-" : "", days, h, m, s);
      if (v.size() >= 12) *out += format(".%06u", unsigned(t.number(4)));
      break;
    }
    default:
      *out = in_quotes(r.length_text());
      break;
  }
  return r.ok;
}

}  // namespace

// ------------------------------------------------------------------ hooking the transport

PacketTrace::PacketTrace(const char *host, unsigned port) : host_(host), port_(port) {
  active = this;
  quarn::connect_transport_override = traced_transport;
}

PacketTrace::~PacketTrace() {
  // The traced slots dereference active, so the original slots must be back before it is cleared.
  detach();
  quarn::connect_transport_override = nullptr;
  active = nullptr;
}

void PacketTrace::attach(VIO *vio) {
  vio_ = vio;
  read_ = vio->vio_read;
  // The packet layer takes packets that lie whole in the read-ahead buffer straight from it,
  // past the read slot: a traced socket reads unbuffered, so that every byte passes the trace.
  if (read_ == vio_socket_read_buffered) read_ = vio_socket_read;
  write_ = vio->vio_write;
  free_ = vio->vio_free;
  vio->vio_read = traced_read;
  vio->vio_write = traced_write;
  vio->vio_free = traced_free;
  // One connect per trace.
  quarn::connect_transport_override = nullptr;
}

void PacketTrace::detach() {
  // Makes a second call harmless: traced_free detaches first and the destructor comes later.
  if (vio_ == nullptr) return;
  vio_->vio_read = read_;
  vio_->vio_write = write_;
  vio_->vio_free = free_;
  vio_ = nullptr;
}

void PacketTrace::bytes_sent(const unsigned char *data, size_t length) { feed(true, data, length); }
void PacketTrace::bytes_received(const unsigned char *data, size_t length) {
  feed(false, data, length);
}

void PacketTrace::note(const std::string &text) { text_ += "# " + text + "\n"; }

// ------------------------------------------------------------------ framing

void PacketTrace::line(bool from_client, const std::string &sequence, const std::string &length,
                       const std::string &indent, const std::string &decode) {
  text_ += format("%s %3s %6s  ", from_client ? "C" : "S", sequence.c_str(), length.c_str());
  text_ += indent + decode + "\n";
}

void PacketTrace::feed(bool from_client, const unsigned char *data, size_t length) {
  Stream &s = from_client ? client_ : server_;
  // Transfers need not match packets, so incomplete packets and frames wait in pending for the
  // next call.
  s.pending.append(reinterpret_cast<const char *>(data), length);
  for (;;) {
    if (!compress_) {
      // Compression starts after the packet that ends the authentication: the bytes after it
      // are frames.
      take_packets(from_client, &s.pending, "");
      // Still uncompressed means that the whole packets are used up. Otherwise the loop goes round
      // again and reads what remains as frames.
      if (!compress_) return;
      continue;
    }
    // A frame header has 7 bytes: body length in 3, sequence number in 1, unpacked length in 3.
    if (s.pending.size() < 7) return;
    Reader h{s.pending};
    const size_t body = static_cast<size_t>(h.number(3));
    const unsigned sequence = static_cast<unsigned>(h.number(1));
    const size_t unpacked = static_cast<size_t>(h.number(3));
    // Nothing is erased until the body is complete, so the header is read again next time: with 60
    // of 100 body bytes present, the frame stays in pending.
    if (s.pending.size() < 7 + body) return;
    std::string frame = s.pending.substr(7, body);
    s.pending.erase(0, 7 + body);
    if (unpacked == 0) {
      line(from_client, format("z%u", sequence), format("%zu", body), "", "frame sent as is");
      // A packet may span frames, so the unpacked bytes collect in a stream of their own that
      // outlives this frame.
      s.unpacked += frame;
    } else {
      std::string out(unpacked, '\0');
      // out_length goes in as the room available and comes back as the size produced. A frame
      // counts as good when that matches the size in its header.
      uLongf out_length = unpacked;
      const bool good = uncompress(reinterpret_cast<Bytef *>(&out[0]), &out_length,
                                   reinterpret_cast<const Bytef *>(frame.data()), body) == Z_OK &&
                        out_length == unpacked;
      // The packed size can vary between zlib builds, so a star stands in for it and keeps traces
      // comparable.
      line(from_client, format("z%u", sequence), "*", "",
           good ? format("frame packed, unpacked %zu", unpacked) : "frame that does not unpack");
      if (good) s.unpacked += out;
    }
    take_packets(from_client, &s.unpacked, "  ");
  }
}

void PacketTrace::take_packets(bool from_client, std::string *bytes, const char *indent) {
  const bool compressed_at_start = compress_;
  while (bytes->size() >= 4) {
    Reader h{*bytes};
    const size_t length = static_cast<size_t>(h.number(3));
    const unsigned sequence = static_cast<unsigned>(h.number(1));
    if (bytes->size() < 4 + length) return;
    std::string payload = bytes->substr(4, length);
    bytes->erase(0, 4 + length);
    packet(from_client, sequence, payload, indent);
    // The packet just decoded switched compression on. What follows it has 7-byte headers and must
    // not be cut here with 4-byte ones.
    if (compress_ != compressed_at_start) return;
  }
}

void PacketTrace::packet(bool from_client, unsigned sequence, const std::string &payload,
                         const char *indent) {
  const std::string decode = from_client ? client_packet(payload) : server_packet(payload);
  line(from_client, format("%u", sequence), format("%zu", payload.size()), indent, decode);
}

// ------------------------------------------------------------------ the client's packets

std::string PacketTrace::client_packet(const std::string &p) {
  // Besides decoding, each case sets who is expected to speak next and with what. A packet that
  // arrives in none of the three special states is read as a command.
  switch (client_expect_) {
    case Expect::kAuthentication:
      client_expect_ = Expect::kNothing;
      server_expect_ = Expect::kAuthReply;
      return authentication(p);
    case Expect::kOldAnswer:
      client_expect_ = Expect::kNothing;
      server_expect_ = Expect::kAuthReply;
      return format("old scramble *(%zu)", p.size());
    case Expect::kFileData:
      // Chunks leave the state as it is; an empty packet ends the file and hands the turn to the
      // server.
      if (!p.empty()) return format("file data, %zu bytes", p.size());
      client_expect_ = Expect::kNothing;
      server_expect_ = Expect::kReply;
      return "end of file";
    default:
      return command(p);
  }
}

std::string PacketTrace::authentication(const std::string &p) {
  Reader r{p};
  std::string out = "authentication";
  const bool protocol_41 = (r.number(2) & CAP_PROTOCOL_41) != 0;
  // The flag lies in the first two bytes and decides whether the capabilities take 4 or 2, so they
  // are peeked at and then read again in full width.
  r.at = 0;
  uint32_t max_packet = 0;
  unsigned charset = 0;
  if (protocol_41) {
    client_caps_ = static_cast<uint32_t>(r.number(4));
    max_packet = static_cast<uint32_t>(r.number(4));
    charset = static_cast<unsigned>(r.number(1));
    r.bytes(23);
  } else {
    client_caps_ = static_cast<uint32_t>(r.number(2));
    max_packet = static_cast<uint32_t>(r.number(3));
  }
  out += format(" caps=0x%x max_packet=%u", client_caps_, max_packet);
  if (protocol_41) out += format(" charset=%u", charset);
  out += " user=" + in_quotes(r.nul_text());
  std::string scramble =
      (server_caps_ & CAP_SECURE_CONNECTION) != 0 ? r.length_text() : r.nul_text();
  // The scramble depends on the server's challenge, so its size is printed in place of its bytes,
  // to keep traces comparable between runs.
  out += scramble.empty() ? " scramble=none" : format(" scramble=*(%zu)", scramble.size());
  if ((client_caps_ & CAP_CONNECT_WITH_DB) != 0 && r.left() > 0)
    out += " db=" + in_quotes(r.nul_text());
  if (!r.ok) out += " (cut short)";
  return out;
}

std::string PacketTrace::command(const std::string &p) {
  if (p.empty()) return "empty command";
  command_ = static_cast<unsigned char>(p[0]);
  const char *name = command_name(command_);
  std::string out = name != nullptr ? name : format("command %d", command_);
  const std::string argument = p.substr(1);
  Reader r{p};
  r.at = 1;
  // The usual case, one reply to each command; the cases below override it where the server stays
  // silent or sends rows at once.
  server_expect_ = Expect::kReply;
  client_expect_ = Expect::kNothing;
  switch (command_) {
    case CMD_QUIT:
      server_expect_ = Expect::kNothing;
      break;
    case CMD_INIT_DB:
    case CMD_QUERY:
    case CMD_FIELD_LIST:
    case CMD_PREPARE:
      out += " " + in_quotes(argument);
      break;
    case CMD_EXECUTE:
      out += execute(p);
      break;
    case CMD_LONG_DATA: {
      uint32_t id = static_cast<uint32_t>(r.number(4));
      unsigned param = static_cast<unsigned>(r.number(2));
      // A parameter may be sent in several pieces; the set records it once. execute() then knows
      // that its value is not in the payload.
      statements_[id].long_data.insert(param);
      out += format(" stmt=%u param=%u ", id, param) + in_quotes(r.bytes(r.left()));
      server_expect_ = Expect::kNothing;
      client_expect_ = Expect::kCommand;
      break;
    }
    case CMD_CLOSE_STMT:
    case CMD_RESET_STMT:
      statement_ = static_cast<uint32_t>(r.number(4));
      out += format(" stmt=%u", statement_);
      if (command_ == CMD_CLOSE_STMT) {
        // Closing gets no reply, so the client speaks next. A reset does get one, and the
        // statement stays known.
        statements_.erase(statement_);
        server_expect_ = Expect::kNothing;
        client_expect_ = Expect::kCommand;
      }
      break;
    case CMD_FETCH: {
      statement_ = static_cast<uint32_t>(r.number(4));
      out += format(" stmt=%u rows=%u", statement_, static_cast<unsigned>(r.number(4)));
      server_expect_ = Expect::kRows;
      binary_rows_ = true;
      // Fetched rows come without column definitions, so the ones saved when the statement was
      // prepared or executed are used to decode them.
      columns_ = statements_[statement_].columns;
      break;
    }
    default:
      if (!argument.empty()) out += format(" (%zu bytes)", argument.size());
      break;
  }
  return out;
}

std::string PacketTrace::execute(const std::string &p) {
  Reader r{p};
  r.at = 1;
  statement_ = static_cast<uint32_t>(r.number(4));
  const unsigned flags = static_cast<unsigned>(r.number(1));
  const unsigned iterations = static_cast<unsigned>(r.number(4));
  std::string out = format(" stmt=%u flags=%u iterations=%u", statement_, flags, iterations);
  auto known = statements_.find(statement_);
  // Without parameters there is nothing after the iterations; for an unknown statement their
  // number can't be told, so decoding stops here.
  if (known == statements_.end() || known->second.params == 0) return out;
  Statement &s = known->second;
  // One bit per parameter, rounded up to bytes: 9 parameters take (9 + 7) / 8 = 2.
  const std::string nulls = r.bytes((s.params + 7) / 8);
  // Types come when this byte is non-zero. If it is zero, the types kept from an earlier execute
  // still apply.
  if (r.number(1) != 0) {
    s.types.clear();
    out += " types=";
    for (uint32_t i = 0; i < s.params; ++i) {
      unsigned word = static_cast<unsigned>(r.number(2));
      s.types.push_back(int(word & 0x7FFF));
      // The top bit of the word marks an unsigned type: 0x8003 prints as 3u.
      out += format("%s%u%s", i == 0 ? "" : ",", word & 0xFF, (word & 0x8000) != 0 ? "u" : "");
    }
  }
  out += " values=";
  for (uint32_t i = 0; i < s.params; ++i) {
    std::string value = "?";
    // Parameter 9 is bit 1 of byte 1. Null and long-data parameters take no bytes among the
    // values, so neither branch moves the reader.
    if (i / 8 < nulls.size() && (uint8_t(nulls[i / 8]) >> (i % 8) & 1) != 0) {
      value = "NULL";
    } else if (s.long_data.count(i) != 0) {
      value = "(long data)";
    } else if (i < s.types.size()) {
      if (!binary_value(r, s.types[i], false, &value)) value += " (cut short)";
    }
    out += (i == 0 ? "" : ", ") + value;
  }
  // The marks last for one execute; the next expects its values in the payload unless long data is
  // sent again.
  s.long_data.clear();
  return out;
}

// ------------------------------------------------------------------ the server's packets

std::string PacketTrace::server_packet(const std::string &p) {
  const uint8_t first = p.empty() ? 0 : uint8_t(p[0]);
  auto done = [this] {
    server_expect_ = Expect::kNothing;
    client_expect_ = Expect::kCommand;
  };
  bool more = false;
  // Cases that recognise the packet return its text. A break leads to the code after the switch,
  // which decodes an error or reports an unexpected packet.
  switch (server_expect_) {
    case Expect::kGreeting:
      server_expect_ = Expect::kNothing;
      return greeting(p);
    case Expect::kAuthReply:
      if (first == 254 && p.size() == 1) {
        server_expect_ = Expect::kNothing;
        client_expect_ = Expect::kOldAnswer;
        return "old-scramble request";
      }
      // Runs for a refusal as well as for success; either way the next packet is taken as the
      // client's.
      done();
      if (first == 0) {
        // Both sides must have announced compression. This OK is itself still plain, and
        // take_packets stops right after it.
        if ((client_caps_ & server_caps_ & CAP_COMPRESS) != 0) compress_ = true;
        return ok(p, &more);
      }
      break;
    case Expect::kReply:
      if (first == 255) break;
      if (first == 0 && command_ == CMD_PREPARE) {
        Reader r{p};
        r.at = 1;
        statement_ = static_cast<uint32_t>(r.number(4));
        const unsigned columns = static_cast<unsigned>(r.number(2));
        const unsigned params = static_cast<unsigned>(r.number(2));
        r.number(1);
        const unsigned warnings = static_cast<unsigned>(r.number(2));
        statements_[statement_] = Statement{params, {}, {}, {}};
        // Parameter definitions come before column definitions, so the column count waits in left_
        // until the parameters end. A section whose count is zero is left out altogether.
        left_ = columns;
        columns_.clear();
        if (params > 0) {
          server_expect_ = Expect::kParameters;
        } else if (columns > 0) {
          server_expect_ = Expect::kColumns;
        } else {
          done();
        }
        return format("prepared stmt=%u columns=%u params=%u warnings=%u", statement_, columns,
                      params, warnings);
      }
      if (first == 0) {
        std::string out = ok(p, &more);
        // With more results announced, the state stays at kReply and the next packet opens another
        // result.
        if (!more) done();
        return out;
      }
      if (first == 251) {
        server_expect_ = Expect::kNothing;
        client_expect_ = Expect::kFileData;
        return "local-file request " + in_quotes(p.substr(1));
      }
      if (is_end_of_data(p)) {
        done();
        return end_of_data(p, &more);
      }
      // This reply is bare text and has to be caught before the column count is read: a text
      // starting with "U" would otherwise pass for 85 columns.
      if (command_ == CMD_STATISTICS) {
        done();
        return "text " + in_quotes(p);
      }
      columns_.clear();
      if (command_ == CMD_FIELD_LIST) {
        server_expect_ = Expect::kColumns;
        // The reply starts with a column definition, without a count before it, so the same packet
        // is decoded again in the new state. The recursion goes one level deep.
        return server_packet(p);
      }
      {
        Reader r{p};
        left_ = static_cast<uint32_t>(r.length());
        // Rows after an execute are binary, those after other commands text; kRows picks its
        // decoder by this flag.
        binary_rows_ = command_ == CMD_EXECUTE;
        server_expect_ = Expect::kColumns;
        return format("result columns=%u", left_);
      }
    case Expect::kParameters:
      if (is_end_of_data(p)) {
        if (left_ > 0) {
          server_expect_ = Expect::kColumns;
        } else {
          done();
        }
        return end_of_data(p, &more);
      }
      return "parameter " + column(p, nullptr);
    case Expect::kColumns: {
      if (is_end_of_data(p)) {
        std::string out = end_of_data(p, &more);
        Reader r{p};
        // The status follows the marker byte and two bytes of warnings.
        r.at = 3;
        const bool cursor = (r.number(2) & SERVER_STATUS_CURSOR_OPEN) != 0;
        if (command_ == CMD_PREPARE || command_ == CMD_EXECUTE)
          statements_[statement_].columns = columns_;
        // A prepare or field list has no rows, and with an open cursor they wait for CMD_FETCH, so
        // the turn goes back to the client.
        if (command_ == CMD_PREPARE || command_ == CMD_FIELD_LIST || cursor) {
          done();
        } else {
          server_expect_ = Expect::kRows;
        }
        return out;
      }
      if (first == 255) break;
      Column c{};
      std::string out = column(p, &c);
      columns_.push_back(c);
      return out;
    }
    case Expect::kRows:
      if (first == 255) break;
      if (is_end_of_data(p)) {
        std::string out = end_of_data(p, &more);
        // The end of these rows may be followed by another result, which starts like a fresh
        // reply.
        if (more) {
          server_expect_ = Expect::kReply;
        } else {
          done();
        }
        return out;
      }
      return binary_rows_ ? binary_row(p) : text_row(p);
    default:
      break;
  }
  if (first == 255) {
    // An error ends the exchange at whatever stage it arrives, so the client speaks next.
    done();
    Reader r{p};
    r.at = 1;
    const unsigned code = static_cast<unsigned>(r.number(2));
    std::string state;
    // The state is optional: a '#' and five characters, hence 6 bytes.
    if (r.left() > 0 && p[r.at] == '#') state = " " + r.bytes(6);
    return format("error %u", code) + state + " " + in_quotes(r.bytes(r.left()));
  }
  return format("unexpected packet, first byte %u", first);
}

std::string PacketTrace::greeting(const std::string &p) {
  Reader r{p};
  const unsigned protocol = static_cast<unsigned>(r.number(1));
  std::string out = format("greeting protocol=%u version=", protocol) + in_quotes(r.nul_text());
  r.number(4);  // the connection id
  r.bytes(9);   // challenge bytes 1 to 8 and a filler
  out += " thread=* challenge=*";
  if (r.left() >= 2) {
    // Kept for later: these bits decide how the scramble, OK packets and column definitions are
    // laid out.
    server_caps_ = static_cast<uint32_t>(r.number(2));
    out += format(" caps=0x%04x", server_caps_);
  }
  if (r.left() >= 3) {
    const unsigned charset = static_cast<unsigned>(r.number(1));
    out += format(" charset=%u status=0x%04x", charset, static_cast<unsigned>(r.number(2)));
  }
  // Counts from behind the version's NUL. If there is none, npos + 1 wraps to 0 and the whole size
  // is printed.
  out += format(" (%zu bytes after the version)", p.size() - (p.find('\0') + 1));
  return out;
}

std::string PacketTrace::ok(const std::string &p, bool *more) {
  Reader r{p};
  r.at = 1;
  const uint64_t affected = r.length();
  const uint64_t insert_id = r.length();
  std::string out =
      format("OK affected=%llu insert_id=%llu", static_cast<unsigned long long>(affected),
             static_cast<unsigned long long>(insert_id));
  // The status is present with either capability, the warnings with CAP_PROTOCOL_41 alone. Without
  // a status *more is not written, so callers must start it at false.
  if ((server_caps_ & (CAP_PROTOCOL_41 | CAP_TRANSACTIONS)) != 0 && r.left() >= 2) {
    const unsigned status = static_cast<unsigned>(r.number(2));
    out += format(" status=0x%04x", status);
    if ((server_caps_ & CAP_PROTOCOL_41) != 0)
      out += format(" warnings=%u", static_cast<unsigned>(r.number(2)));
    *more = (status & SERVER_STATUS_MORE_RESULTS) != 0;
  }
  if (r.left() > 0) {
    std::string info = r.length_text();
    if (!info.empty()) out += " info=" + in_quotes(info);
  }
  return out;
}

std::string PacketTrace::end_of_data(const std::string &p, bool *more) {
  // A bare marker carries no status; *more keeps the caller's value.
  if (p.size() < 5) return "end";
  Reader r{p};
  r.at = 1;
  const unsigned warnings = static_cast<unsigned>(r.number(2));
  const unsigned status = static_cast<unsigned>(r.number(2));
  *more = (status & SERVER_STATUS_MORE_RESULTS) != 0;
  return format("end warnings=%u status=0x%04x", warnings, status);
}

std::string PacketTrace::column(const std::string &p, Column *out) {
  Reader r{p};
  Column c{};
  if ((server_caps_ & CAP_PROTOCOL_41) != 0) {
    for (int i = 0; i < 4; ++i) r.length_text();  // catalog, database, table, original table
    c.name = r.length_text();
    r.length_text();  // original name
    r.length();       // length of the fixed fields
    r.number(2);      // character set
    r.number(4);      // display length
    c.type = static_cast<int>(r.number(1));
    c.flags = static_cast<uint32_t>(r.number(2));
  } else {
    r.length_text();  // table
    c.name = r.length_text();
    r.length_text();  // display length
    // Indexing an empty string at 0 yields a NUL, so a missing type becomes 0.
    c.type = static_cast<int>(static_cast<unsigned char>(r.length_text()[0]));
    std::string flags = r.length_text();
    Reader f{flags};
    // Three or more bytes mean two-byte flags, with another field behind them; fewer mean one-byte
    // flags.
    c.flags = static_cast<uint32_t>(f.number(flags.size() >= 3 ? 2 : 1));
  }
  if (out != nullptr) *out = c;
  return format("column %s type=%d flags=0x%04x", in_quotes(c.name).c_str(), c.type, c.flags) +
         (r.ok ? "" : " (cut short)");
}

std::string PacketTrace::text_row(const std::string &p) {
  Reader r{p};
  std::string out = "row";
  // Runs until the payload is used up, not by column count. Each pass takes at least one byte, so
  // a damaged row ends the loop too.
  for (size_t i = 0; r.left() > 0; ++i) {
    bool is_null = false;
    std::string value = r.length_text(&is_null);
    out += (i == 0 ? " " : ", ") + (is_null ? std::string("NULL") : in_quotes(value));
  }
  return out + (r.ok ? "" : " (cut short)");
}

std::string PacketTrace::binary_row(const std::string &p) {
  Reader r{p};
  r.at = 1;
  // The bitmap's first two bits are reserved: 6 columns fit in (6 + 9) / 8 = 1 byte, while 7 need
  // 2, the last being bit 0 of the second byte.
  const std::string nulls = r.bytes((columns_.size() + 9) / 8);
  std::string out = "binary row";
  // Stopping once ok is cleared also keeps the index inside nulls when the payload ends within the
  // bitmap.
  for (size_t i = 0; i < columns_.size() && r.ok; ++i) {
    const size_t bit = i + 2;
    std::string value = "NULL";
    if ((uint8_t(nulls[bit / 8]) >> (bit % 8) & 1) == 0)
      binary_value(r, columns_[i].type, (columns_[i].flags & FIELD_FLAG_UNSIGNED) != 0, &value);
    out += (i == 0 ? " " : ", ") + value;
  }
  // The columns must use up the payload exactly; bytes left over count as malformed too.
  return out + (r.ok && r.left() == 0 ? "" : " (malformed)");
}

// ------------------------------------------------------------------ golden traces

::testing::AssertionResult matches_golden(const std::string &name, const std::string &trace) {
  const std::string path = source_dir() + "/tests/golden/" + name + ".trace";
  const char *update = std::getenv("QUARN_GOLDEN_UPDATE");
  // An empty variable counts as unset. Otherwise the golden file is overwritten and the check
  // succeeds without comparing.
  if (update != nullptr && *update != '\0') {
    std::ofstream out(path, std::ios::binary);
    out << trace;
    if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "no golden trace " << path << " (QUARN_GOLDEN_UPDATE=1 writes it); the trace:\n"
           << trace;
  }
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == trace) return ::testing::AssertionSuccess();
  std::istringstream want(golden.str()), got(trace);
  std::string a, b;
  for (int number = 1;; ++number) {
    const bool more_a = static_cast<bool>(std::getline(want, a));
    const bool more_b = static_cast<bool>(std::getline(got, b));
    if (!more_a && !more_b) break;
    // A trace that ends early differs as well. Its string may still hold an earlier line, so the
    // message prints "(end)" instead.
    if (more_a != more_b || a != b) {
      return ::testing::AssertionFailure()
             << path << " differs at line " << number << ":\n  golden: " << (more_a ? a : "(end)")
             << "\n  now:    " << (more_b ? b : "(end)") << "\nthe whole trace now:\n"
             << trace;
    }
  }
  // Reached when the lines agree but the texts do not, as when one lacks the final newline.
  return ::testing::AssertionFailure() << path << " differs";
}

}  // namespace quarn_test
