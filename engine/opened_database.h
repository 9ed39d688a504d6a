// OpenedDatabase: what the writers read of an opened database without reading its
// pages: the catalog the readers rebuilt, the application state (version, collation,
// the stop request), the reporter, and the damage log. DatabaseFiles is the one the
// program uses; a writer that takes this instead of the engine depends on neither the
// engine's files nor its page scanners.
#pragma once

#include <string>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/reporter.h"

namespace mq {

class OpenedDatabase {
 public:
  virtual ~OpenedDatabase() = default;

  virtual Catalog& catalog() = 0;
  virtual const Catalog& catalog() const = 0;
  virtual AppState& app() = 0;
  virtual const AppState& app() const = 0;
  virtual Reporter& reporter() = 0;
  // Logs "damaged data skipped" with what and where (capped per task).
  virtual void ReportDamage(const std::string& what) = 0;
};

}  // namespace mq
