// Triggers: the stored text, run after the ANSI_NULLS and QUOTED_IDENTIFIER settings
// the catalog recorded for it. A trigger may refer to objects created after it, so a
// rejected one is tried once more after the others; one still rejected is kept in
// "Triggers.txt".
#include "definitions/definition_texts.h"
#include "definitions/stored_text_writers.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "writer/stored_text_check.h"

namespace mq {

namespace {

constexpr const char* kAnsiNullsOn = "Set ANSI_NULLS ON";
constexpr const char* kAnsiNullsOff = "Set ANSI_NULLS OFF";
constexpr const char* kQuotedOn = " Set Quoted_identifier ON";
constexpr const char* kQuotedOff = " Set Quoted_identifier OFF";

struct PendingTrigger {
  const StructTrigger* trigger;
  const DefinitionText* text;
};

}  // namespace

TriggerSettings TriggerSettingsOf(uint8_t status, bool sql2000Column) {
  // The status byte is compared as a whole, not bit by bit.
  switch (status) {
    case 0: return {kAnsiNullsOff, kQuotedOff};
    case 0x20: return sql2000Column ? TriggerSettings{kAnsiNullsOn, kQuotedOff} : TriggerSettings{kAnsiNullsOn, kQuotedOn};
    case 0x40: return sql2000Column ? TriggerSettings{kAnsiNullsOff, kQuotedOn} : TriggerSettings{kAnsiNullsOn, kQuotedOn};
    case 0x04: return sql2000Column ? TriggerSettings{kAnsiNullsOn, kQuotedOn} : TriggerSettings{kAnsiNullsOn, kQuotedOff};
    case 0x08: return sql2000Column ? TriggerSettings{kAnsiNullsOn, kQuotedOn} : TriggerSettings{kAnsiNullsOff, kQuotedOn};
    default: return {kAnsiNullsOn, kQuotedOn};
  }
}

void WriteTriggers(const OpenedDatabase& db, WriterRequest& request) {
  FailedStatementFile file;
  OpenDefinitionFailureFile(request, file, kTriggersFailureFile, true);
  // Rows of another number (the byte after the object id) are not the trigger's text.
  auto all = [](const StructTrigger&) { return true; };
  auto numberZero = [](const DefinitionTextRow& row) { return (row.number & 0xFF) == 0; };
  StoredTextObjects<StructTrigger> triggers(db, request, db.catalog.m_listTriggers, "Trigger", all, numberZero);
  if (request.stopped) return;
  const AppState& app = db.app;
  const bool sql2000Column = app.m_version.sql70 || app.m_version.detectedSql2000;
  auto run = [&](SaveTarget& target, const StructTrigger& t, const DefinitionText& d) {
    const std::string what = "Trigger " + t.m_strName;
    TriggerSettings settings = TriggerSettingsOf(t.m_nStatus, sql2000Column);
    RunWriterStatement(target, settings.ansiNulls, what);
    RunWriterStatement(target, settings.quotedIdentifier, what);
    if (d.encrypted) return StatementOutcome::kNotSent;
    return RunWriterStatement(target, d.text, what);
  };
  std::vector<PendingTrigger> rejected;
  for (const auto& [t, dp] : triggers.items) {
    const DefinitionText& d = *dp;
    if (request.preview()) {
      request.FoundScript(d.text);
      return;
    }
    if (!request.saving()) continue;
    if (d.encrypted) db.reporter.AddLogLine("Trigger " + t->m_strName + " is encrypted: only its settings are sent", false);
    if (!d.encrypted && !d.text.empty() &&
        RefusedStoredText(*request.target, file, "Trigger " + t->m_strName, CheckModuleStart(d.text, ModuleKind::kTrigger),
                          d.text)) {
      if (StopAfterObject(db, request)) return;
      continue;
    }
    if (run(*request.target, *t, d) == StatementOutcome::kRejected) rejected.push_back({t, &d});
    if (StopAfterObject(db, request)) return;
  }
  for (const PendingTrigger& p : rejected) {
    if (run(*request.target, *p.trigger, *p.text) == StatementOutcome::kRejected) AppendFailureRecord(file, p.text->text);
    if (StopAfterObject(db, request)) return;
  }
}

}  // namespace mq
