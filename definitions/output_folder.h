// The folder where a save keeps its failure files. Only the Save task sets and creates
// it; a scan or a preview creates no folder.
#pragma once

#include <string>

namespace mq {

struct SaveTarget;

// The output folder of a save of `databaseName` (the target database actually
// created). The target folder is the server's own: the folder target/databaseName is
// taken when the target folder is an absolute path of this machine and that folder can
// be created and written here (the server may run elsewhere, or under another user);
// otherwise localDataFolder/databaseName, the program's own data folder. The chosen
// folder is created; the fallback is returned even when it cannot be, and *error then
// tells why ("Unable to create the folder F: Read-only file system").
std::string ChooseOutputFolder(const std::string& targetFolder, const std::string& databaseName,
                               const std::string& localDataFolder, std::string* error = nullptr);

// The Save task's first step for the definition writers, right after the target
// database is created: sets and creates the target's output folder from its folder.
// Returns the folder, for the save's log line (and *error as ChooseOutputFolder does).
std::string BeginDefinitionSave(SaveTarget& target, const std::string& databaseName,
                                const std::string& localDataFolder, std::string* error = nullptr);

}  // namespace mq
