/*
 * Judges many damaged copies of one sample in parallel, in forked worker processes, so that a
 * crash or a hang costs one copy and not the sweep. Each worker takes every step-th copy, edits it
 * in memory, saves and judges it, and writes a start message and then the verdict to its own pipe.
 * The parent polls the pipes, puts the messages together again and hands each verdict to the
 * caller's report. When a worker dies or hangs within a copy, the parent reports that copy as
 * failed and forks a new worker for the rest of its slice.
 */
#include "tests/support/sweep_run.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/interrupt_cleanup.h"
#include "tests/support/sweep_sample_impl.h"

namespace mq::fixture {

namespace {

// A verdict as the bytes a worker process sends its parent.
void PutText(std::string& out, const std::string& text) {
  // The length goes out in the machine's own byte order, as both ends are the same forked program.
  // "abc" takes 7 bytes: 4 of length, 3 of text.
  const uint32_t n = uint32_t(text.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += text;
}
// Returns false while the bytes do not yet hold the whole text. at may by then have moved past the
// length, so a caller that tries again must start from its old position.
bool TakeText(const std::string& in, size_t& at, std::string* text) {
  uint32_t n = 0;
  if (at + sizeof n > in.size()) return false;
  std::memcpy(&n, in.data() + at, sizeof n);
  at += sizeof n;
  if (at + n > in.size()) return false;
  *text = in.substr(at, n);
  at += n;
  return true;
}
// The order of the numbers and of the lists is the whole format: ReadVerdict must take them in the
// same order, so a new field goes into both. failure is not sent, since only the parent sets it.
std::string VerdictBytes(const CopyVerdict& v, double seconds) {
  std::string out;
  PutText(out, std::to_string(v.scanned) + " " + std::to_string(v.succeeded) + " " + std::to_string(v.rowsLost) + " " +
                   std::to_string(v.rowsForeign) + " " + std::to_string(v.rowsAltered) + " " +
                   std::to_string(v.columnsLost) + " " + std::to_string(v.namesAltered) + " " +
                   std::to_string(v.namedByChecksum) + " " + std::to_string(v.definitionsLost) + " " +
                   std::to_string(v.definitionsAltered) + " " + std::to_string(v.columnsAltered) + " " +
                   std::to_string(v.columnsUnnamed) + " " + std::to_string(v.rowsChanged) + " " +
                   std::to_string(seconds));
  for (const auto* list : {&v.silentLosses, &v.foreignRows, &v.unreportedAltered, &v.alteredUnderChecksum,
                           &v.alteredInPlace, &v.emptyNames, &v.silentDefinitions, &v.refusedStatements,
                           &v.inventedValues}) {
    PutText(out, std::to_string(list->size()));
    for (const std::string& t : *list) PutText(out, t);
  }
  PutText(out, v.detail);
  return out;
}
bool ReadVerdict(const std::string& in, CopyVerdict* v, double* seconds) {
  size_t at = 0;
  std::string head;
  if (!TakeText(in, at, &head)) return false;
  std::stringstream h(head);
  int scanned = 0, succeeded = 0, namedByChecksum = 0, columnsUnnamed = 0, rowsChanged = 0;
  h >> scanned >> succeeded >> v->rowsLost >> v->rowsForeign >> v->rowsAltered >> v->columnsLost >> v->namesAltered >>
      namedByChecksum >> v->definitionsLost >> v->definitionsAltered >> v->columnsAltered >> columnsUnnamed >>
      rowsChanged >> *seconds;
  v->columnsUnnamed = columnsUnnamed;
  v->rowsChanged = rowsChanged;
  v->scanned = scanned;
  v->succeeded = succeeded;
  v->namedByChecksum = namedByChecksum;
  for (auto* list : {&v->silentLosses, &v->foreignRows, &v->unreportedAltered, &v->alteredUnderChecksum,
                     &v->alteredInPlace, &v->emptyNames, &v->silentDefinitions, &v->refusedStatements,
                     &v->inventedValues}) {
    std::string count;
    if (!TakeText(in, at, &count)) return false;
    // Each list is preceded by its count, so an empty one still sends "0" and the lists after it
    // stay in step.
    for (int i = std::stoi(count); i > 0; --i) {
      std::string t;
      if (!TakeText(in, at, &t)) return false;
      list->push_back(t);
    }
  }
  return TakeText(in, at, &v->detail);
}

// A pipe may take only part of the bytes, so the rest is written from where the last write
// stopped. A full pipe blocks the worker until the parent reads.
bool WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// One worker process: saves copies first, first + step, ... and sends, for each, a
// message that it starts ('S', index) and its verdict ('V', index, length, bytes).
[[noreturn]] void WorkSlice(const SweepSample& sample, const std::vector<Damage>& copies, size_t first, size_t step,
                            int fd) {
  // Each copy allocates and frees a few blocks of the file's size: kept in the heap
  // rather than mapped and unmapped each time, they cost no page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // With 3 workers and 8 copies, the worker that starts at 1 saves copies 1, 4 and 7.
  for (size_t i = first; i < copies.size(); i += step) {
    const uint32_t index = uint32_t(i);
    std::string start = "S";
    start.append(reinterpret_cast<const char*>(&index), sizeof index);
    // Sent before the save, so that the parent knows which copy to blame if the worker ends before
    // its verdict.
    WriteAll(fd, start);
    const FileSave save = SaveFileInMemory(sample.path(), ApplyEdits(sample.bytes(), copies[i].edits),
                                           sample.impl().dataFolder, &sample.impl().allRows);
    const std::string verdict = VerdictBytes(JudgeCopy(sample, copies[i], save), save.seconds);
    std::string message = "V";
    message.append(reinterpret_cast<const char*>(&index), sizeof index);
    PutText(message, verdict);
    WriteAll(fd, message);
  }
  close(fd);
  // Leaves without the exit handlers and stream buffers inherited from the parent, which are the
  // parent's to run and flush.
  _exit(0);
}

// The parent's side of one worker. buffer keeps the bytes of a message that has not fully arrived,
// and an fd of -1 marks the worker for removal at the end of the round.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
  size_t step = 1;
  std::string buffer;
  std::optional<size_t> current;  // the copy it saves
  std::chrono::steady_clock::time_point since;
  StoppedOnInterrupt stopped;  // a signal to the sweep ends the worker first
};

}  // namespace

// Returns once no worker is left. report runs in the parent, one call at a time, in the order the
// copies finish and not in that of copies.
void RunSweep(const SweepSample& sample, const std::vector<Damage>& copies, int processes, double hangSeconds,
              const std::function<void(const Damage&, const CopyVerdict&, double seconds)>& report) {
  const size_t step = size_t(std::max(1, processes));
  std::vector<Worker> workers;
  // Output still buffered at the fork would be copied into each worker and could be written twice.
  std::fflush(nullptr);
  auto start = [&](size_t first) {
    Worker w;
    w.step = step;
    int fds[2];
    // A start past the last copy makes no worker, which is how a slice ends when its last copy
    // fails.
    if (first >= copies.size() || pipe(fds) != 0) return;
    w.pid = fork();
    if (w.pid == 0) {
      close(fds[0]);
      WorkSlice(sample, copies, first, step, fds[1]);
    }
    // Closed before the next fork, so that no later worker inherits it: the parent sees the end of
    // the pipe only when no process holds its write end.
    close(fds[1]);
    if (w.pid > 0) w.stopped.Set(w.pid);
    w.fd = fds[0];
    workers.push_back(std::move(w));
  };
  for (size_t first = 0; first < step; ++first) start(first);

  // A copy whose worker died or hung: its verdict says so, and the rest of the slice
  // goes on in a new worker.
  std::vector<size_t> restart;
  auto fail = [&](Worker& w, const std::string& what) {
    if (!w.current) return;
    CopyVerdict v;
    v.scanned = true;
    v.failure = what;
    report(copies[*w.current], v, std::chrono::duration<double>(std::chrono::steady_clock::now() - w.since).count());
    // The failed copy is not tried again: with a step of 3, a crash in copy 4 goes on at copy 7.
    restart.push_back(*w.current + w.step);
    w.current.reset();
  };
  while (!workers.empty()) {
    std::vector<pollfd> polls;
    for (const Worker& w : workers) polls.push_back({w.fd, POLLIN, 0});
    // Wakes at least every half second, so that a hang is noticed even when no worker writes.
    poll(polls.data(), polls.size(), 500);
    // polls[k] belongs to workers[k] only while the vector stays as it is, so ended workers are
    // removed and new ones started after this loop.
    for (size_t k = 0; k < polls.size(); ++k) {
      Worker& w = workers[k];
      if (polls[k].revents == 0) {
        // The time runs from when the parent read the start message, and is checked only when the
        // pipe has nothing to read.
        if (w.current && std::chrono::steady_clock::now() - w.since > std::chrono::duration<double>(hangSeconds)) {
          kill(w.pid, SIGKILL);
          waitpid(w.pid, nullptr, 0);
          w.stopped.Clear();
          close(w.fd);
          w.fd = -1;
          fail(w, "hung (no end after " + std::to_string(int(hangSeconds)) + " s)");
        }
        continue;
      }
      char buf[65536];
      // A closed pipe also wakes the poll, but read first returns what is left in it, so the last
      // verdicts are taken before the 0 that tells the end.
      const ssize_t n = read(w.fd, buf, sizeof buf);
      if (n > 0) {
        w.buffer.append(buf, size_t(n));
        // One read may bring several messages or a part of one: whole ones are taken, the rest
        // waits for the next read.
        for (;;) {
          constexpr size_t kIndex = sizeof(uint32_t);
          if (w.buffer.empty() || w.buffer.size() < 1 + kIndex) break;
          uint32_t index = 0;
          std::memcpy(&index, w.buffer.data() + 1, kIndex);
          if (w.buffer[0] == 'S') {
            w.current = index;
            w.since = std::chrono::steady_clock::now();
            w.buffer.erase(0, 1 + kIndex);
            continue;
          }
          size_t at = 1 + kIndex;
          std::string payload;
          // The verdict is incomplete: nothing has been erased, and the next pass reads it again
          // from its first byte.
          if (!TakeText(w.buffer, at, &payload)) break;
          w.buffer.erase(0, at);
          CopyVerdict v;
          double seconds = 0;
          if (!ReadVerdict(payload, &v, &seconds)) v.failure = "its verdict could not be read";
          w.current.reset();
          report(copies[index], v, seconds);
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The worker ended: after its last copy, or in the middle of one.
      int status = 0;
      waitpid(w.pid, &status, 0);
      w.stopped.Clear();
      close(w.fd);
      w.fd = -1;
      if (w.current)
        fail(w, WIFSIGNALED(status) ? "crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                    : "ended early (status " + std::to_string(WEXITSTATUS(status)) + ")");
    }
    workers.erase(std::remove_if(workers.begin(), workers.end(), [](const Worker& w) { return w.fd < 0; }),
                  workers.end());
    for (size_t first : restart) start(first);
    restart.clear();
  }
}

}  // namespace mq::fixture
