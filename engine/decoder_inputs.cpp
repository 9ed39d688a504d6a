/*
 * Bundles what decoders need from one DatabaseFiles; the damage callback refers to it, so it must
 * outlive the result.
 */
#include "engine/decoder_inputs.h"

#include "engine/database_files.h"

namespace mq {

DecoderInputs DecoderInputsOf(DatabaseFiles& files) {
  return {files.app(), LargeValuePagesOf(files), [&files](const std::string& what) { files.ReportDamage(what); }};
}

}  // namespace mq
