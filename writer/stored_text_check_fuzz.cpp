// Fuzz entry for the stored-text checks: arbitrary bytes as an expression, a module
// text, a rule's text and a synonym's base object. Traps when an accepted expression
// could be closed by what a statement adds after it, or stops being one in parentheses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "writer/stored_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (mq::CheckOneExpression(text).ok()) {
    if (mq::CheckOneExpression(text + ")").ok() || mq::CheckOneExpression(text + ";").ok() ||
        !mq::CheckOneExpression("(" + text + ")").ok())
      __builtin_trap();
  }
  (void)mq::CheckModuleStart(text, mq::ModuleKind::kView);
  (void)mq::CheckRuleOrDefaultText(text, mq::BoundObjectKind::kRule);
  std::string quoted;
  if (mq::QuoteObjectName(text, &quoted).ok() && !mq::QuoteObjectName(quoted, &quoted).ok()) __builtin_trap();
  return 0;
}
