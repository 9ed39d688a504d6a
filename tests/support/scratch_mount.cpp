/*
 * Mounts a 64 KiB tmpfs on a new temporary folder and leaves it read-only or filled up, so that
 * writes meet real errors from the system. The constructor notes how far it got in path_ and
 * mounted_, and the destructor undoes just those steps.
 */
#include "tests/support/scratch_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace mq::fixture {

ScratchMount::ScratchMount(Kind kind, size_t roomBytes) : kind_(kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "mq-mount-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    why_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  path_ = pattern;
  const unsigned long flags = MS_NOSUID | MS_NODEV | (kind == Kind::kReadOnly ? MS_RDONLY : 0);
  if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, "size=64k") != 0) {
    why_ = "mount tmpfs on " + path_ + ": " + std::strerror(errno);
    return;
  }
  mounted_ = true;
  if (kind == Kind::kReadOnly) return;
  // Filled up to its last block, so that every later write finds no room.
  const std::string filler = path_ + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, 'x');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
  }
  if (fd >= 0) ::close(fd);
  // The room, given back from the filler's end.
  struct stat st;
  // A filler of 65536 bytes with roomBytes 8192 is cut to 57344, which frees two 4 KiB blocks; a
  // room of the filler's size or more empties it.
  if (roomBytes != 0 && ::stat(filler.c_str(), &st) == 0 &&
      ::truncate(filler.c_str(), st.st_size > off_t(roomBytes) ? st.st_size - off_t(roomBytes) : 0) != 0)
    why_ = "truncate " + filler + ": " + std::strerror(errno);
}

ScratchMount::~ScratchMount() {
  // The unmount comes first because rmdir cannot remove a folder that is still a mount point.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

}  // namespace mq::fixture
