#include "definitions/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/output_file.h"
#include "writer/save_target.h"

namespace mq {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Creates the folder and proves it writable with a probe file: permission bits do not
// tell (the program may run as a user they do not bind, or the disk be read-only).
// False with the reason in *error ("Unable to create the folder F: Read-only file system").
bool CreateWritableFolder(const std::string& folder, std::string* error = nullptr) {
  std::string why;
  if (!MakeFolder(folder, &why)) {
    if (error) *error = "Unable to create the folder " + folder + ": " + why;
    return false;
  }
  std::string probe = Join(folder, ".mq-write-probe");
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "Unable to write in the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

std::string ChooseOutputFolder(const std::string& targetFolder, const std::string& databaseName,
                               const std::string& localDataFolder, std::string* error) {
  // A server path such as C:\Data, or a relative one, names no folder of this machine.
  if (!targetFolder.empty() && targetFolder.front() == '/' && !databaseName.empty()) {
    std::string folder = Join(targetFolder, databaseName);
    if (CreateWritableFolder(folder)) return folder;
  }
  std::string fallback = Join(localDataFolder, databaseName);
  CreateWritableFolder(fallback, error);
  return fallback;
}

std::string BeginDefinitionSave(SaveTarget& target, const std::string& databaseName,
                                const std::string& localDataFolder, std::string* error) {
  target.outputFolder = ChooseOutputFolder(target.folder, databaseName, localDataFolder, error);
  return target.outputFolder;
}

}  // namespace mq
