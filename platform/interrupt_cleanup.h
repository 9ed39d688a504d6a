// What an interrupted run must not leave behind: a file written under a temporary name
// until it is whole (PATH.part), a temporary folder. Once InstallInterruptCleanup() ran,
// SIGINT, SIGTERM and SIGHUP remove every path registered by the process the signal
// reaches (a forked worker leaves its parent's paths alone), then end the process as
// the signal would have. The handler only unlinks and removes folders, with calls a
// signal handler may make.
#pragma once

#include <string>

namespace mq {

// A path removed when the process is interrupted, for as long as this object holds it.
class RemovedOnInterrupt {
 public:
  RemovedOnInterrupt() = default;
  ~RemovedOnInterrupt() { Clear(); }
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

  // Registers path (a file, or a folder removed with what it holds) in place of the one
  // held. A path longer than a system path, or one more than the registry holds, is not
  // registered: an interrupt leaves it, as before.
  void Set(const std::string& path);
  void Clear();

 private:
  int slot_ = -1;
};

// A worker process this process started, for as long as this object holds it: an
// interrupt reaching this process passes the signal on to it and waits for its end
// before the registered paths are removed, so that the worker removes its own and
// writes nothing more into a folder being removed. Only the process that registered a
// worker passes the signal on (a worker forked later leaves its siblings alone).
class StoppedOnInterrupt {
 public:
  StoppedOnInterrupt() = default;
  ~StoppedOnInterrupt() { Clear(); }
  StoppedOnInterrupt(const StoppedOnInterrupt&) = delete;
  StoppedOnInterrupt& operator=(const StoppedOnInterrupt&) = delete;
  StoppedOnInterrupt(StoppedOnInterrupt&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  StoppedOnInterrupt& operator=(StoppedOnInterrupt&& other) noexcept;

  // Registers the process pid in place of the one held; one more than the registry
  // holds is not registered.
  void Set(int pid);
  // Forgets the process (once it was waited for: its pid may be reused).
  void Clear();

 private:
  int slot_ = -1;
};

// Installs the handlers (once; a signal this process was started ignoring stays ignored).
void InstallInterruptCleanup();

// Removes every path registered by this process, as the handlers do.
void RemoveRegisteredPaths();

}  // namespace mq
