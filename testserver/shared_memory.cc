#include "shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "server_state.h"
#include "session.h"

namespace testd {

namespace {

constexpr uint32_t kEventMagic = 0x51455654;
constexpr size_t kBlockBuffer = 16004;
// A block is a 4-byte length followed by up to 16000 payload bytes.
constexpr size_t kBlockPayload = kBlockBuffer - 4;

std::string object_path(const std::string& name) {
  std::string p = "/quarn-" + name;
  // Starts at 1 to keep the leading slash that shm_open names need: a\b becomes "/quarn-a_b".
  for (size_t i = 1; i < p.size(); ++i)
    if (p[i] == '\\' || p[i] == '/') p[i] = '_';
  return p;
}

void* map_object(const std::string& name, size_t size) {
  std::string path = object_path(name);
  ::shm_unlink(path.c_str());
  int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return nullptr;
  void* p = ::ftruncate(fd, static_cast<off_t>(size)) == 0
                ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : MAP_FAILED;
  ::close(fd);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

struct SharedEvent::State {
  uint32_t magic;
  uint32_t manual_reset;
  uint32_t signalled;
  pthread_mutex_t mutex;
};

std::unique_ptr<SharedEvent> SharedEvent::create(const std::string& name, bool manual_reset) {
  auto* state = static_cast<State*>(map_object(name, sizeof(State)));
  if (!state) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  // Robust: if a process dies holding the lock, the next locker gets EOWNERDEAD instead of
  // hanging. It must then mark the mutex consistent before unlocking, or the mutex becomes
  // unusable.
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&state->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  state->manual_reset = manual_reset ? 1 : 0;
  state->signalled = 0;
  state->magic = kEventMagic;  // last: an opener sees a complete event
  auto e = std::unique_ptr<SharedEvent>(new SharedEvent);
  e->state_ = state;
  e->name_ = name;
  return e;
}

SharedEvent::~SharedEvent() {
  if (state_) ::munmap(state_, sizeof(State));
  ::shm_unlink(object_path(name_).c_str());
}

void SharedEvent::set() {
  if (pthread_mutex_lock(&state_->mutex) == EOWNERDEAD) pthread_mutex_consistent(&state_->mutex);
  state_->signalled = 1;
  pthread_mutex_unlock(&state_->mutex);
}

// Looks once, without waiting for the signal. An auto-reset event is cleared under the same lock,
// so one set() satisfies one taker, and several sets before a take count as one.
bool SharedEvent::try_take() {
  if (pthread_mutex_lock(&state_->mutex) == EOWNERDEAD) pthread_mutex_consistent(&state_->mutex);
  bool on = state_->signalled != 0;
  if (on && !state_->manual_reset) state_->signalled = 0;
  pthread_mutex_unlock(&state_->mutex);
  return on;
}

std::unique_ptr<SharedMapping> SharedMapping::create(const std::string& name, size_t size) {
  char* p = static_cast<char*>(map_object(name, size));
  if (!p) return nullptr;
  auto m = std::unique_ptr<SharedMapping>(new SharedMapping);
  m->data_ = p;
  m->size_ = size;
  m->name_ = name;
  return m;
}

SharedMapping::~SharedMapping() {
  if (data_) ::munmap(data_, size_);
  ::shm_unlink(object_path(name_).c_str());
}

SharedMemoryStream::SharedMemoryStream(const std::string& base, uint32_t number,
                                       std::atomic<bool>* stop)
    : stop_(stop) {
  std::string prefix = base + "_" + std::to_string(number) + "_";
  data_ = SharedMapping::create(prefix + "DATA", kBlockBuffer);
  server_wrote_ = SharedEvent::create(prefix + "SERVER_WROTE", false);
  server_read_ = SharedEvent::create(prefix + "SERVER_READ", false);
  client_wrote_ = SharedEvent::create(prefix + "CLIENT_WROTE", false);
  client_read_ = SharedEvent::create(prefix + "CLIENT_READ", false);
  closed_ = SharedEvent::create(prefix + "CONNECTION_CLOSED", true);
  ok_ = data_ && server_wrote_ && server_read_ && client_wrote_ && client_read_ && closed_;
}

SharedMemoryStream::~SharedMemoryStream() { close(); }

bool SharedMemoryStream::wait(SharedEvent& event) {
  // The library's events are polled, so are these: a look every half millisecond.
  while (!is_closed_) {
    // Looked at before the close event, so a block posted just before the peer closed is still
    // delivered.
    if (event.try_take()) return true;
    if (closed_->try_take() || (stop_ && stop_->load())) {
      is_closed_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// Hands out at most the rest of the current block: n = 4 on a 100-byte block returns 4 and leaves
// 96 for later calls. Returns 0 when the wait for a new block ends in closure.
long SharedMemoryStream::recv(char* dst, size_t n) {
  if (remaining_ == 0) {
    if (!wait(*client_wrote_)) return 0;
    uint32_t len;
    std::memcpy(&len, data_->data(), 4);
    remaining_ = std::min<uint32_t>(len, kBlockPayload);
    read_pos_ = 4;
    // An empty block is acknowledged and the next one awaited, since returning 0 would read as end
    // of stream.
    if (remaining_ == 0) {
      server_read_->set();
      return recv(dst, n);
    }
  }
  size_t take = std::min<size_t>(n, remaining_);
  std::memcpy(dst, data_->data() + read_pos_, take);
  read_pos_ += take;
  remaining_ -= static_cast<uint32_t>(take);
  if (remaining_ == 0) server_read_->set();  // the client may write its next block
  return static_cast<long>(take);
}

long SharedMemoryStream::send(const char* src, size_t n) {
  size_t done = 0;
  while (done < n) {
    // The first block goes out at once. Each later one waits until the client has read the one
    // before, which still occupies the buffer: 40000 bytes go as 16000, 16000 and 8000.
    if (!may_write_ && !wait(*client_read_)) {
      errno = EPIPE;
      return -1;
    }
    uint32_t len = static_cast<uint32_t>(std::min(n - done, kBlockPayload));
    std::memcpy(data_->data(), &len, 4);
    std::memcpy(data_->data() + 4, src + done, len);
    may_write_ = false;
    server_wrote_->set();
    done += len;
  }
  return static_cast<long>(n);
}

void SharedMemoryStream::close() {
  if (closed_ && !is_closed_) closed_->set();
  is_closed_ = true;
}

void remove_shared_memory_objects(const std::string& base) {
  // Directory entries have no leading slash, so it is cut off the prefix.
  std::string prefix = object_path(base + "_").substr(1);
  if (DIR* d = ::opendir("/dev/shm")) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name.rfind(prefix, 0) == 0) ::shm_unlink(("/" + name).c_str());
    }
    ::closedir(d);
  }
}

bool start_shared_memory_listener(ServerState& server, const std::string& base) {
  auto request = SharedEvent::create(base + "_CONNECT_REQUEST", false);
  auto answer = SharedEvent::create(base + "_CONNECT_ANSWER", false);
  auto connect_data = SharedMapping::create(base + "_CONNECT_DATA", 4);
  if (!request || !answer || !connect_data) return false;
  std::thread([&server, base, request = std::move(request), answer = std::move(answer),
               connect_data = std::move(connect_data)]() mutable {
    uint32_t next = 1;
    while (true) {
      if (!request->try_take()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        continue;
      }
      uint32_t number = next++;
      auto stream = std::make_unique<SharedMemoryStream>(base, number, nullptr);
      if (!stream->ok()) {
        log_line(0,
                 "cannot make the shared-memory objects of connection " + std::to_string(number));
        continue;
      }
      std::memcpy(connect_data->data(), &number, 4);
      answer->set();
      std::thread([&server, stream = std::move(stream)]() mutable {
        try {
          Session session(server, std::move(stream));
          session.run();
        } catch (const std::exception& e) {
          log_line(0, std::string("connection ended by an internal error: ") + e.what());
        }
      }).detach();
    }
  }).detach();
  return true;
}

}  // namespace testd
