/*
 * Binds the decoders' callbacks to one DatabaseFiles by reference, so those files must outlive
 * every DecoderInputs made here and any copy of it.
 */
#include "engine/files/decoder_inputs.h"

#include "engine/files/database_files.h"

namespace mq {

DecoderInputs DecoderInputsOf(DatabaseFiles& files) {
  return {files.app(), LargeValuePagesOf(files.store()), [&files](const std::string& what) { files.ReportDamage(what); },
          [&files](uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName) {
            return files.PageFailsCheck(fileId, pageId, check, firstName);
          },
          [&files](const std::string& line) { files.ReportFailingPage(line); }};
}

}  // namespace mq
