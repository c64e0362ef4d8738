// Scripted server end: see scripted_peer.h.
#include "tests/support/scripted_peer.h"

#include <zlib.h>

#include <chrono>

#include "net/vio.h"
#include "platform/sockets.h"

namespace quarn::test {

namespace pf = quarn::platform;

namespace {

// Keeps only the low 24 bits, least significant byte first, so 300 becomes 2C 01 00; callers must
// keep the value at or below 16777215.
void put_le24(std::string &out, size_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
}

}  // namespace

std::string frame(uint8_t sequence, std::string_view payload) {
  std::string out;
  // One header for each full chunk plus one for the final shorter chunk, which may be empty.
  out.reserve(payload.size() + NET_HEADER_SIZE * (payload.size() / NET_MAX_PACKET_LENGTH + 1));
  size_t offset = 0;
  for (;;) {
    size_t chunk = payload.size() - offset;
    if (chunk > NET_MAX_PACKET_LENGTH) chunk = NET_MAX_PACKET_LENGTH;
    put_le24(out, chunk);
    out.push_back(static_cast<char>(sequence++));
    out.append(payload.substr(offset, chunk));
    offset += chunk;
    // Only a chunk below the maximum ends the run, so a payload of exactly 16777215 bytes is
    // followed by an empty packet, and an empty payload still gives one header. The sequence
    // number wraps from 255 to 0.
    if (chunk < NET_MAX_PACKET_LENGTH) return out;
  }
}

// Unlike frame(), this never splits, so the body and inner must each fit a 3-byte length.
std::string compressed_frame(uint8_t sequence, std::string_view inner, bool compress_body) {
  std::string body(inner);
  size_t uncompressed = 0;
  if (compress_body) {
    uLongf size = compressBound(static_cast<uLong>(inner.size()));
    std::string packed(size, '\0');
    // zlib takes the capacity of packed in size and leaves the packed length there, hence the
    // resize below.
    if (::compress(reinterpret_cast<Bytef *>(packed.data()), &size,
                   reinterpret_cast<const Bytef *>(inner.data()),
                   static_cast<uLong>(inner.size())) == Z_OK &&
        size < inner.size()) {
      packed.resize(size);
      body = packed;
      uncompressed = inner.size();
    }
  }
  std::string out;
  put_le24(out, body.size());
  out.push_back(static_cast<char>(sequence));
  put_le24(out, uncompressed);
  out += body;
  return out;
}

// Since 256 * 31 is a multiple of 256, the first term alone would repeat every 256 bytes; adding i
// >> 8 makes byte 256 differ from byte 0 by one.
std::string pattern(size_t n, uint8_t seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 31 + (i >> 8) + seed) & 0xFF);
  return out;
}

// If the pair cannot be made, both ends stay invalid and connected() returns false.
ScriptedPeer::ScriptedPeer() {
  unsigned int granted = 0;
  pf::socket_startup(2, 0, &granted);
  xo_socket pair[2];
  if (pf::socket_loopback_pair(pair) == 0) {
    client_ = pair[0];
    server_ = pair[1];
  }
}

// The join comes first because the script thread still uses server_. A script waiting for client
// bytes holds it up until they arrive or the client end closes.
ScriptedPeer::~ScriptedPeer() {
  join();
  if (server_ != XO_INVALID_SOCKET) pf::socket_close(server_);
  if (client_ != XO_INVALID_SOCKET) pf::socket_close(client_);
  pf::socket_cleanup();
}

ScriptedPeer &ScriptedPeer::send(std::string_view bytes) {
  steps_.push_back({Step::kSend, std::string(bytes), 0, {}});
  return *this;
}

ScriptedPeer &ScriptedPeer::receive(size_t bytes) {
  steps_.push_back({Step::kReceive, {}, bytes, {}});
  return *this;
}

ScriptedPeer &ScriptedPeer::receive_until_closed() {
  steps_.push_back({Step::kReceiveUntilClosed, {}, 0, {}});
  return *this;
}

ScriptedPeer &ScriptedPeer::pause_ms(int milliseconds) {
  steps_.push_back({Step::kPause, {}, static_cast<size_t>(milliseconds), {}});
  return *this;
}

ScriptedPeer &ScriptedPeer::call(std::function<void()> f) {
  steps_.push_back({Step::kCall, {}, 0, std::move(f)});
  return *this;
}

ScriptedPeer &ScriptedPeer::close() {
  steps_.push_back({Step::kClose, {}, 0, {}});
  return *this;
}

// Add every step before this call, since run() reads steps_ without a lock.
void ScriptedPeer::start() {
  thread_ = std::thread([this] { run(); });
}

void ScriptedPeer::join() {
  if (thread_.joinable()) thread_.join();
}

// Gives up the handle so the destructor will not close it; a second call returns
// XO_INVALID_SOCKET.
xo_socket ScriptedPeer::take_client_socket() {
  xo_socket s = client_;
  client_ = XO_INVALID_SOCKET;
  return s;
}

VIO *ScriptedPeer::client_vio(unsigned int flags) {
  return vio_new_socket(take_client_socket(), VIO_TYPE_TCPIP, flags);
}

// Unlocked, so call it after join().
std::string ScriptedPeer::received() const { return received_; }

void ScriptedPeer::run() {
  char buffer[65536];
  for (size_t index = 0; index < steps_.size(); ++index) {
    Step &step = steps_[index];
    bool ok = true;
    switch (step.kind) {
      case Step::kSend: {
        size_t offset = 0;
        while (ok && offset < step.bytes.size()) {
          ptrdiff_t sent =
              pf::socket_send(server_, step.bytes.data() + offset, step.bytes.size() - offset);
          if (sent <= 0)
            ok = false;
          else
            offset += static_cast<size_t>(sent);
        }
        break;
      }
      case Step::kReceive: {
        size_t left = step.count;
        while (ok && left > 0) {
          // Never asks for more than is left, so bytes meant for a later step stay in the socket:
          // receive(70000) asks for 65536 at first, and after a full read for 4464.
          ptrdiff_t got =
              pf::socket_recv(server_, buffer, left < sizeof buffer ? left : sizeof buffer);
          if (got <= 0)
            ok = false;
          else {
            received_.append(buffer, static_cast<size_t>(got));
            left -= static_cast<size_t>(got);
          }
        }
        break;
      }
      case Step::kReceiveUntilClosed:
        for (;;) {
          ptrdiff_t got = pf::socket_recv(server_, buffer, sizeof buffer);
          // Here the end of the stream or an error completes the step and is not recorded as a
          // failure.
          if (got <= 0) break;
          received_.append(buffer, static_cast<size_t>(got));
        }
        break;
      case Step::kPause:
        std::this_thread::sleep_for(std::chrono::milliseconds(step.count));
        break;
      case Step::kCall:
        step.function();
        break;
      case Step::kClose:
        if (server_ != XO_INVALID_SOCKET) {
          pf::socket_shutdown(server_);
          pf::socket_close(server_);
          // Keeps the destructor from closing the same handle again.
          server_ = XO_INVALID_SOCKET;
        }
        break;
    }
    if (!ok) {
      // Steps count from 0, so any recorded index makes failed() true; the remaining steps are
      // skipped.
      failed_step_ = static_cast<int>(index);
      return;
    }
  }
}

}  // namespace quarn::test
