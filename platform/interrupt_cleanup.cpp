#include "platform/interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace mq {

namespace {

enum SlotState : int { kFree, kFilling, kHeld };

struct Slot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;
  char path[PATH_MAX];
};

// A fixed table, read by the handler without a lock: a slot is read only once it is kHeld.
constexpr int kSlots = 64;
Slot gSlots[kSlots];

struct WorkerSlot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;
  pid_t pid = 0;
};
WorkerSlot gWorkers[kSlots];

// Passes sig on to the workers this process registered and waits for their end.
void StopWorkers(int sig) {
  const pid_t self = ::getpid();
  for (WorkerSlot& w : gWorkers)
    if (w.state.load() == kHeld && w.owner == self) ::kill(w.pid, sig);
  for (WorkerSlot& w : gWorkers)
    if (w.state.load() == kHeld && w.owner == self)
      while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
}

// Folders nest at most this deep below a registered one (deeper ones are left).
constexpr int kMaxDepth = 16;

// Removes name below the folder dirFd, a folder with what it holds. Async-signal-safe:
// system calls and a buffer on the stack only.
void RemoveEntry(int dirFd, const char* name, int depth) {
  if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return;
  if (depth > kMaxDepth) return;
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Entries removed while the folder is listed may hide others: the listing starts over
  // until a pass finds nothing but "." and "..".
  for (int pass = 0; pass < 64; ++pass) {
    alignas(8) char buf[2048];
    bool found = false;
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::getdents64(fd, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        found = true;
        RemoveEntry(fd, e->d_name, depth + 1);
      }
    }
    if (!found) break;
  }
  ::close(fd);
  ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

void OnInterrupt(int sig) {
  const int saved = errno;
  StopWorkers(sig);
  errno = saved;
  RemoveRegisteredPaths();
  // The handler was reset on entry: the signal, raised again, ends the process as it
  // would have without one, once this returns.
  ::raise(sig);
}

}  // namespace

void RemovedOnInterrupt::Set(const std::string& path) {
  Clear();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].owner = ::getpid();
    gSlots[i].state.store(kHeld);
    slot_ = i;
    return;
  }
}

void RemovedOnInterrupt::Clear() {
  if (slot_ < 0) return;
  gSlots[slot_].state.store(kFree);
  slot_ = -1;
}

StoppedOnInterrupt& StoppedOnInterrupt::operator=(StoppedOnInterrupt&& other) noexcept {
  if (this != &other) {
    Clear();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void StoppedOnInterrupt::Set(int pid) {
  Clear();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gWorkers[i].state.compare_exchange_strong(expected, kFilling)) continue;
    gWorkers[i].pid = pid;
    gWorkers[i].owner = ::getpid();
    gWorkers[i].state.store(kHeld);
    slot_ = i;
    return;
  }
}

void StoppedOnInterrupt::Clear() {
  if (slot_ < 0) return;
  gWorkers[slot_].state.store(kFree);
  slot_ = -1;
}

void RemoveRegisteredPaths() {
  const pid_t self = ::getpid();
  for (Slot& s : gSlots)
    if (s.state.load() == kHeld && s.owner == self) RemoveEntry(AT_FDCWD, s.path, 0);
}

void InstallInterruptCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = OnInterrupt;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace mq
