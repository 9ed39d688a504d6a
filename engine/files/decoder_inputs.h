// DecoderInputs: what the row decoders read besides the page in hand: the application
// state (version, collation, the FILESTREAM folder, the stop request), the page reads of
// the large values, and the damage log. Plain values and references: made from the
// opened DatabaseFiles (DecoderInputsOf), or in a test or fuzz program from pages held in
// memory, so that a decoder sees neither the files nor the catalog read.
#pragma once

#include <functional>
#include <string>

#include "engine/files/lob_reader.h"

namespace mq {

struct AppState;
class DatabaseFiles;

struct DecoderInputs {
  const AppState& app;
  // The pages large values are read from (engine/files/lob_reader.h).
  PageRead largeValuePages;
  // Logs "damaged data skipped" with what and where (capped per task).
  std::function<void(const std::string& what)> reportDamage;
  // Whether a page read for a large value fails its own check and is not marked free
  // (DatabaseFiles::PageFailsCheck), with the page's name when no read of this part of
  // the log has named it yet. Empty: pages are not checked. Called from the decoding threads.
  std::function<bool(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName)> pageFailsCheck;
  // Logs the line that names such a page (DatabaseFiles::ReportFailingPage): its values
  // are read, so it is no damage skipped.
  std::function<void(const std::string& line)> reportFailingPage;
};

DecoderInputs DecoderInputsOf(DatabaseFiles& files);

}  // namespace mq
