// Packet framing of one connection: sequence numbers, payloads split at 16,777,215 bytes,
// optional zlib compression, and the injected faults that make the server misbehave on purpose.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace testd {

class DelayedLink;

constexpr uint32_t kMaxPacketChunk = 0xFFFFFF;

// Deliberate misbehaviour of the writer, armed by flags or by a control statement.
struct WriterFaults {
  int64_t close_after_bytes = -1;  // close the socket once this many more bytes went out
  int64_t wrong_sequence_at = -1;  // the n-th packet written from now (1 = next) gets a bad number
  int64_t stall_ms = 0;            // sleep before the next write
  int64_t silent_after = -1;       // this many more writes go out, then nothing (0: none at all)
  int64_t trickle_ms = 0;          // bytes go out one at a time, this many ms apart
};

// A byte transport other than the socket (the shared-memory channel).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual long recv(char* dst, size_t n) = 0;        // > 0 bytes read, <= 0 closed or failed
  virtual long send(const char* src, size_t n) = 0;  // bytes written, <= 0 failed
  virtual void close() = 0;
};

class PacketChannel {
 public:
  enum class ReadStatus { ok, closed, bad_sequence, too_large, malformed };

  explicit PacketChannel(int fd);
  explicit PacketChannel(ByteStream* stream);
  ~PacketChannel();
  PacketChannel(const PacketChannel&) = delete;
  PacketChannel& operator=(const PacketChannel&) = delete;

  // A new command exchange starts at sequence number 0.
  void start_exchange() {
    seq_ = 0;
    compressed_seq_ = 0;
  }
  void set_compression(bool on) { compress_ = on; }
  bool compression() const { return compress_; }
  void set_max_allowed_packet(uint64_t limit) { max_allowed_ = limit; }

  // Reads one logical packet (reassembling split payloads) into `payload`.
  ReadStatus read_packet(std::string& payload);

  // Frames one logical packet into the output buffer (flushed when it grows large).
  bool write_packet(std::string_view payload);
  // Frames a packet whose header claims `length` bytes but sends them all the same
  // (used to send a packet above the client's limit).
  bool write_raw_packet(std::string_view payload, uint8_t sequence);
  bool flush();
  // Appends pre-framed packets (their sequence numbers are rewritten as they are copied).
  bool write_framed(std::string_view framed, uint32_t packets);

  uint8_t sequence() const { return seq_; }
  void set_sequence(uint8_t s) { seq_ = s; }
  bool broken() const { return broken_; }
  void close_now();
  // Until TLS starts the reader takes no bytes beyond the packet it reads, so that the client's
  // first TLS bytes stay in the socket for the TLS handshake.
  void set_read_ahead(bool on) { read_ahead_ = on; }
  // Runs the server side of the TLS handshake; afterwards every byte goes through TLS.
  bool start_tls(SSL_CTX* context);
  bool tls() const { return ssl_ != nullptr; }
  // Reads and drops everything until the peer closes.
  void wait_for_close();
  WriterFaults& faults() { return faults_; }
  // Every byte sent from now on reaches the client this many ms after it was written, while
  // the server goes on (plain sockets only; 0 switches the delay off for later writes).
  void set_link_latency(int64_t ms);
  uint64_t bytes_written() const { return bytes_written_; }

 private:
  bool read_exact(char* dst, size_t n);
  long raw_recv(char* dst, size_t n);
  long raw_send(const char* src, size_t n);
  bool fill_inner(size_t need);  // compressed reading: decompress until `need` bytes are held
  bool send_all(const char* data, size_t n);
  // Sends nothing more: reads (and drops) what the client sends until it closes the connection.
  void hold_silently();
  bool send_compressed(const char* data, size_t n);
  void append_header(size_t len);

  int fd_;
  uint8_t seq_ = 0;
  uint8_t compressed_seq_ = 0;
  bool compress_ = false;
  bool broken_ = false;
  bool corrupt_compressed_ = false;  // the wrong-number fault under compression
  bool read_ahead_ = true;
  SSL* ssl_ = nullptr;
  ByteStream* stream_ = nullptr;
  uint64_t max_allowed_ = 64ull << 20;
  std::string out_;
  std::string inner_;  // decompressed bytes not yet returned
  size_t inner_pos_ = 0;
  std::string rbuf_;  // socket read-ahead
  size_t rpos_ = 0;
  WriterFaults faults_;
  uint64_t bytes_written_ = 0;
  std::unique_ptr<DelayedLink> link_;
};

}  // namespace testd
