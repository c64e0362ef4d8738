// The shared-memory channel, server side: named events and mappings as the library's POSIX
// platform layer makes them (shared-memory objects "/quarn-NAME", '\' turned into '_'; an event
// holds a magic word, its reset kind, its signalled flag and a process-shared robust mutex), the
// connect handshake, and a byte stream over one connection's 16004-byte block buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "packet_channel.h"

namespace testd {

class ServerState;

// One named event in shared memory.
class SharedEvent {
 public:
  static std::unique_ptr<SharedEvent> create(const std::string& name, bool manual_reset);
  ~SharedEvent();
  void set();
  bool try_take();
  const std::string& name() const { return name_; }

 private:
  struct State;
  State* state_ = nullptr;
  std::string name_;
};

// One named mapping.
class SharedMapping {
 public:
  static std::unique_ptr<SharedMapping> create(const std::string& name, size_t size);
  ~SharedMapping();
  char* data() { return data_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::string name_;
};

// The data stage of one connection, as a byte stream for the packet channel.
class SharedMemoryStream : public ByteStream {
 public:
  SharedMemoryStream(const std::string& base, uint32_t number, std::atomic<bool>* stop);
  ~SharedMemoryStream() override;
  bool ok() const { return ok_; }
  long recv(char* dst, size_t n) override;
  long send(const char* src, size_t n) override;
  void close() override;
  void set_stop(std::atomic<bool>* stop) { stop_ = stop; }

 private:
  bool wait(SharedEvent& event);
  std::unique_ptr<SharedMapping> data_;
  std::unique_ptr<SharedEvent> server_wrote_, server_read_, client_wrote_, client_read_, closed_;
  std::atomic<bool>* stop_;
  bool ok_ = false;
  bool may_write_ = true;   // the client has consumed the last block (none at first)
  uint32_t remaining_ = 0;  // bytes of the client's block not yet read
  size_t read_pos_ = 0;
  bool is_closed_ = false;
};

// Serves the connect stage for base name `base` on its own thread, starting a session for
// every connection request. False when the objects cannot be made.
bool start_shared_memory_listener(ServerState& server, const std::string& base);
// Removes every object of that base name (at exit, when no destructor runs).
void remove_shared_memory_objects(const std::string& base);

}  // namespace testd
