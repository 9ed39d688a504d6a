// The tree groups Sequences and Synonyms preview through their writers in writer/.
#include <gtest/gtest.h>

#include "definitions/definition_writer.h"
#include "tests/support/catalog_objects.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

TEST(SchemaObjectPreviewTest, SequenceAndSynonymByIdOrName) {
  fixture::RecordingEngine r;
  DatabaseFiles& e = r.files;
  // The 1000 and the 50 come back in the script below as Maxvalue 1000 and Cache 50.
  fixture::AddSequenceAndSynonym(OpenedDatabase(e), 127, 1000, 0x200, 50);

  const std::string seqText =
      "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 No Cycle Cache 50";
  struct Case {
    ObjectKind kind;
    DefinitionSelection sel;
    bool found;
    std::string text;
  };
  // With id 0 the lookup goes by name and ignores case, so "SEQ1" finds Seq1. Id 21 with the name
  // "Other" matches nothing, and the preview then hands back the requested name as its text.
  const Case cases[] = {
      {ObjectKind::kSequences, {20, "Seq1"}, true, seqText},
      {ObjectKind::kSequences, {0, "SEQ1"}, true, seqText},
      {ObjectKind::kSequences, {21, "Other"}, false, "Other"},
      {ObjectKind::kSynonyms, {30, "Cust"}, true, "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Customer]"},
      {ObjectKind::kSynonyms, {0, "cust"}, true, "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Customer]"},
  };
  for (const Case& k : cases) {
    PreviewResult p = PreviewDefinition(OpenedDatabase(e), k.kind, k.sel);
    EXPECT_EQ(p.found, k.found) << k.sel.name;
    EXPECT_EQ(p.text, k.text) << k.sel.name;
  }
  // A preview composes text and must not send anything, even with a connection at hand.
  EXPECT_TRUE(r.conn->statements.empty());
}

}  // namespace
}  // namespace mq
