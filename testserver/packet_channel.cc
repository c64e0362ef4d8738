/*
 * Reads and writes length-prefixed, numbered packets over a socket, a TLS session or a ByteStream.
 * Outgoing packets gather in out_ until flush() passes them, compressed if compress_ is set, to
 * send_all(), which applies the configured faults and writes through raw_send(). Incoming bytes
 * come from raw_recv() through read_exact(); with compression, fill_inner() unpacks them into
 * inner_, where read_packet() finds its packets. Once broken_ is set, send_all() sends nothing
 * more.
 */
#include "packet_channel.h"

#include "link_latency.h"

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace testd {

namespace {
// Keeps a large result from piling up in out_: from 1 MiB on, write_packet() and write_framed()
// flush by themselves.
constexpr size_t kFlushThreshold = 1 << 20;
constexpr size_t kMinCompressLength = 50;

// Low byte first: 01 02 00 is 1 + 2 * 256 = 513. The casts keep bytes above 127 from turning
// negative.
uint32_t get24(const char* p) {
  return static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16);
}
void put24(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
}
}  // namespace

PacketChannel::PacketChannel(int fd) : fd_(fd) {}
PacketChannel::PacketChannel(ByteStream* stream) : fd_(-1), stream_(stream) {}

PacketChannel::~PacketChannel() {
  link_.reset();  // what is still on its way is delivered first
  if (ssl_) SSL_free(ssl_);
}

void PacketChannel::set_link_latency(int64_t ms) {
  // Destroying the old link delivers its queue first, so bytes sent later cannot overtake it. With
  // ms at 0 the delay is simply off.
  link_.reset();
  if (ms > 0 && fd_ >= 0 && !stream_) link_ = std::make_unique<DelayedLink>(fd_, ms);
}

long PacketChannel::raw_recv(char* dst, size_t n) {
  if (stream_) return stream_->recv(dst, n);
  if (ssl_) {
    int r = SSL_read(ssl_, dst, static_cast<int>(std::min<size_t>(n, 1 << 30)));
    // TLS failures become 0, not -1, so read_exact() ends instead of judging them by an errno that
    // may be stale.
    return r > 0 ? r : 0;
  }
  return static_cast<long>(::recv(fd_, dst, n, 0));
}

long PacketChannel::raw_send(const char* src, size_t n) {
  if (stream_) return stream_->send(src, n);
  if (ssl_) {
    int r = SSL_write(ssl_, src, static_cast<int>(std::min<size_t>(n, 1 << 30)));
    return r > 0 ? r : -1;
  }
  if (link_) return link_->send(src, n);
  return static_cast<long>(::send(fd_, src, n, MSG_NOSIGNAL));
}

bool PacketChannel::start_tls(SSL_CTX* context) {
  if (link_) link_->drain();
  link_.reset();  // TLS writes to the socket itself
  ssl_ = SSL_new(context);
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_accept(ssl_) != 1) {
    broken_ = true;
    return false;
  }
  // While this is false, read_exact() takes no more than it was asked for. Reading ahead earlier
  // could swallow the start of the client's handshake, which SSL_accept() must find in the socket.
  read_ahead_ = true;
  return true;
}

void PacketChannel::wait_for_close() {
  char buffer[4096];
  while (raw_recv(buffer, sizeof buffer) > 0) {
  }
}

bool PacketChannel::read_exact(char* dst, size_t n) {
  while (n > 0) {
    if (rpos_ < rbuf_.size()) {
      size_t take = std::min(n, rbuf_.size() - rpos_);
      std::memcpy(dst, rbuf_.data() + rpos_, take);
      rpos_ += take;
      dst += take;
      n -= take;
      continue;
    }
    if (n >= 65536 || !read_ahead_) {  // large payloads go straight to their destination
      ssize_t r = raw_recv(dst, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      dst += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    // Everything buffered has been used up here. The failure branches clear the buffer, or its
    // 65536 filler bytes would pass for received data.
    rbuf_.resize(65536);
    ssize_t r = raw_recv(rbuf_.data(), rbuf_.size());
    if (r < 0 && errno == EINTR) {
      rbuf_.clear();
      rpos_ = 0;
      continue;
    }
    if (r <= 0) {
      rbuf_.clear();
      rpos_ = 0;
      return false;
    }
    rbuf_.resize(static_cast<size_t>(r));
    rpos_ = 0;
  }
  return true;
}

// Makes at least need unread bytes available in inner_, reading as many frames as that takes. A
// frame header has 7 bytes: body length (3), frame number (1) and unpacked length (3), where 0
// means the body is not compressed.
bool PacketChannel::fill_inner(size_t need) {
  if (inner_pos_ > 0 && inner_pos_ == inner_.size()) {
    inner_.clear();
    inner_pos_ = 0;
  }
  while (inner_.size() - inner_pos_ < need) {
    char h[7];
    if (!read_exact(h, 7)) return false;
    uint32_t body = get24(h);
    uint8_t s = static_cast<uint8_t>(h[3]);
    uint32_t original = get24(h + 4);
    if (s != compressed_seq_) return false;
    ++compressed_seq_;
    std::string data(body, '\0');
    if (body > 0 && !read_exact(data.data(), body)) return false;
    if (original == 0) {
      inner_.append(data);
    } else {
      std::string plain(original, '\0');
      uLongf out_len = original;
      if (::uncompress(reinterpret_cast<Bytef*>(plain.data()), &out_len,
                       reinterpret_cast<const Bytef*>(data.data()), body) != Z_OK ||
          out_len != original)
        return false;
      inner_.append(plain);
    }
  }
  return true;
}

PacketChannel::ReadStatus PacketChannel::read_packet(std::string& payload) {
  payload.clear();
  while (true) {
    char h[4];
    uint32_t len;
    if (compress_) {
      if (!fill_inner(4)) return ReadStatus::closed;
      std::memcpy(h, inner_.data() + inner_pos_, 4);
      len = get24(h);
      // inner_pos_ still points at the header, hence 4 + len.
      if (!fill_inner(4 + len)) return ReadStatus::closed;
      inner_pos_ += 4;
      if (payload.size() + len > max_allowed_) return ReadStatus::too_large;
      payload.append(inner_, inner_pos_, len);
      inner_pos_ += len;
      // Inside compressed packets the client's inner numbers follow its compressed counter.
      seq_ = static_cast<uint8_t>(h[3] + 1);
    } else {
      if (!read_exact(h, 4)) return ReadStatus::closed;
      len = get24(h);
      if (static_cast<uint8_t>(h[3]) != seq_) return ReadStatus::bad_sequence;
      ++seq_;
      // The limit covers the joined payload, not one chunk, and is checked before memory is
      // reserved for the announced length.
      if (payload.size() + len > max_allowed_) return ReadStatus::too_large;
      size_t at = payload.size();
      payload.resize(at + len);
      if (len > 0 && !read_exact(payload.data() + at, len)) return ReadStatus::closed;
    }
    // A chunk of the maximum length means that another follows, so a payload that is an exact
    // multiple ends with an empty packet.
    if (len != kMaxPacketChunk) return ReadStatus::ok;
  }
}

void PacketChannel::append_header(size_t len) {
  char h[4];
  put24(h, static_cast<uint32_t>(len));
  uint8_t s = seq_++;
  // Counts down per header: a value of 3 spoils the third one. seq_ has already moved on normally,
  // so only this packet's number is off.
  if (faults_.wrong_sequence_at > 0 && --faults_.wrong_sequence_at == 0) {
    s = static_cast<uint8_t>(s + 7);
    // The frame number is spoiled too, in the next frame send_compressed() builds.
    if (compress_) corrupt_compressed_ = true;
    faults_.wrong_sequence_at = -1;
  }
  h[3] = static_cast<char>(s);
  out_.append(h, 4);
}

bool PacketChannel::write_packet(std::string_view payload) {
  if (broken_) return false;
  size_t pos = 0;
  while (true) {
    size_t chunk = std::min<size_t>(payload.size() - pos, kMaxPacketChunk);
    append_header(chunk);
    out_.append(payload.data() + pos, chunk);
    pos += chunk;
    if (out_.size() >= kFlushThreshold && !flush()) return false;
    // A payload of exactly kMaxPacketChunk goes round once more and adds an empty packet, the end
    // mark read_packet() expects as well.
    if (chunk < kMaxPacketChunk) break;
  }
  return true;
}

// Uses the caller's number and leaves seq_ alone.
bool PacketChannel::write_raw_packet(std::string_view payload, uint8_t sequence) {
  char h[4];
  put24(h, static_cast<uint32_t>(std::min<size_t>(payload.size(), kMaxPacketChunk)));
  h[3] = static_cast<char>(sequence);
  out_.append(h, 4);
  out_.append(payload);
  return true;
}

bool PacketChannel::write_framed(std::string_view framed, uint32_t packets) {
  if (broken_) return false;
  size_t at = out_.size();
  out_.append(framed);
  // Renumber the copied packets so that they continue this exchange.
  size_t p = at;
  for (uint32_t i = 0; i < packets && p + 4 <= out_.size(); ++i) {
    uint32_t len = get24(out_.data() + p);
    // Only the fourth header byte changes; the lengths are used to step from packet to packet.
    out_[p + 3] = static_cast<char>(seq_++);
    p += 4 + len;
  }
  if (out_.size() >= kFlushThreshold) return flush();
  return true;
}

// Keeps reading and discarding, so the client sees an open connection that never answers. Returns
// when the client closes or reading fails.
void PacketChannel::hold_silently() {
  char sink[4096];
  while (raw_recv(sink, sizeof sink) > 0) {
  }
  broken_ = true;
}

bool PacketChannel::send_all(const char* data, size_t n) {
  if (broken_) return false;
  // Counts calls: a value of 2 lets two sends pass and goes silent on the third. Negative means
  // off.
  if (faults_.silent_after == 0) {
    hold_silently();
    return false;
  }
  if (faults_.silent_after > 0) --faults_.silent_after;
  if (faults_.stall_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(faults_.stall_ms));
    faults_.stall_ms = 0;
  }
  bool close_after = false;
  // With 10 bytes left, a send of 4 passes and leaves 6; a following send of 8 is cut to 6 and the
  // connection closes.
  if (faults_.close_after_bytes >= 0 && static_cast<uint64_t>(faults_.close_after_bytes) <= n) {
    n = static_cast<size_t>(faults_.close_after_bytes);
    close_after = true;
  } else if (faults_.close_after_bytes >= 0) {
    faults_.close_after_bytes -= static_cast<int64_t>(n);
  }
  bool first = true;
  while (n > 0) {
    if (faults_.trickle_ms > 0 && !first)
      std::this_thread::sleep_for(std::chrono::milliseconds(faults_.trickle_ms));
    first = false;
    ssize_t r = raw_send(data, faults_.trickle_ms > 0 ? 1 : n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      broken_ = true;
      return false;
    }
    data += r;
    n -= static_cast<size_t>(r);
    bytes_written_ += static_cast<uint64_t>(r);
  }
  if (close_after) {
    close_now();
    return false;
  }
  return true;
}

bool PacketChannel::send_compressed(const char* data, size_t n) {
  while (n > 0) {
    size_t piece = std::min<size_t>(n, kMaxPacketChunk);
    std::string packet(7, '\0');
    uint32_t original = 0;
    // Short pieces, and those zlib cannot shrink, go out as they are with original left at 0.
    if (piece >= kMinCompressLength) {
      uLongf bound = compressBound(piece);
      std::string z(bound, '\0');
      if (::compress(reinterpret_cast<Bytef*>(z.data()), &bound,
                     reinterpret_cast<const Bytef*>(data), piece) == Z_OK &&
          bound < piece) {
        z.resize(bound);
        packet.append(z);
        original = static_cast<uint32_t>(piece);
      }
    }
    if (original == 0) packet.append(data, piece);
    put24(packet.data(), static_cast<uint32_t>(packet.size() - 7));
    packet[3] = static_cast<char>(compressed_seq_++ + (corrupt_compressed_ ? 7 : 0));
    corrupt_compressed_ = false;
    put24(packet.data() + 4, original);
    if (!send_all(packet.data(), packet.size())) return false;
    data += piece;
    n -= piece;
  }
  return true;
}

bool PacketChannel::flush() {
  if (out_.empty()) return !broken_;
  bool ok =
      compress_ ? send_compressed(out_.data(), out_.size()) : send_all(out_.data(), out_.size());
  // Cleared even after a failure, so the same bytes are never sent twice.
  out_.clear();
  return ok;
}

void PacketChannel::close_now() {
  if (link_) link_->drain();  // bytes already written are on the wire before the close
  if (stream_ && !broken_) stream_->close();
  // shutdown() ends the connection in both directions but leaves the descriptor open.
  if (fd_ >= 0 && !broken_) ::shutdown(fd_, SHUT_RDWR);
  broken_ = true;
}

}  // namespace testd
