// Inside the damage sweep's rule: the definitions (the statements other than the
// INSERTs) of a copy's save against the undamaged file's, and the statements a server
// refuses.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sweep_judge.h"
#include "tests/support/sweep_sample_impl.h"
#include "tests/support/sweep_save.h"

namespace mq::fixture {

// The type a column's definition starts with ("nvarchar" of "nvarchar(15) NULL"), and
// whether it ends NOT NULL.
std::string TypeWord(const std::string& definition);
bool EndsNotNull(const std::string& definition);

// lostTables: the tables the damaged save does not create and names; their keys, indexes
// and constraints are lost with them, named by the table's line.
void JudgeDefinitions(const SweepSample::Impl& s, const FileSave& save, const std::set<size_t>& reached,
                      const std::set<std::string>& lostTables, CopyVerdict& v,
                      const std::function<void(const std::string&)>& alteredUnnamed);

// The statements of a save a server refuses by T-SQL's rules on the CREATE: an identity
// column or a PRIMARY KEY's column declared NULL, a fill factor past 100 (0 to 100), and
// the INSERTs of NULL into a column declared NOT NULL that no ALTER COLUMN made nullable.
std::vector<std::string> RefusedByTsql(const FileSave& save);

}  // namespace mq::fixture
