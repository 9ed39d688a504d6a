// DatabaseVersion: which SQL Server version wrote the opened database, as the boot page
// tells it or as the user answered the version question when it does not. Only the
// boot-page reader (boot_page.cpp) and the version question (version_answer.h) write it;
// everything else reads it.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

enum CatalogKind : uint8_t { kCatalogNone = 0, CATALOG_2000 = 1, CATALOG_2005 = 2 };

// The version flags as bits, so that a row of the version table or an answer of the
// version question can name the ones it sets and clears.
enum VersionFlag : uint8_t {
  kFlag2005Plus = 1,
  kFlag2008Plus = 2,
  kFlag2012 = 4,
  kFlagUpgradedFrom2000 = 8,
  kFlag2000OrOlder = 16,
  kFlag70 = 32,
};

struct DatabaseVersion {
  // The boot page's words: the version that last wrote the database and the one that
  // created it.
  uint16_t current = 0;
  uint16_t creation = 0;
  // The catalog the readers walk; none until the version table or the answer chose one.
  CatalogKind catalogKind = kCatalogNone;

  bool sql2005Plus = false;
  bool sql2008Plus = false;
  bool sql2012 = false;
  bool upgradedFrom2000 = false;  // a 2005-or-later database created by 7.0 or 2000
  bool sql2000OrOlder = false;
  bool sql70 = false;

  // The version question: asked for this read; answered by the user and not yet read
  // with; the answer leads to the 2005-or-later catalog.
  bool asked = false;
  bool chosenByUser = false;
  bool userChose2005Plus = false;

  // What the Select Database dialog shows of the chosen file before it is read: the
  // label of its current version ("" when unknown), and whether that is 7.0 or 2000.
  std::string detectedLabel;
  bool detectedSql2000 = false;

  // Either 2005-or-later flag: the files whose catalog and definitions take the
  // 2005-or-later forms.
  bool Later() const { return sql2005Plus || sql2008Plus; }

  // Sets the flags of setFlags and clears those of clearFlags (VersionFlag bits); the
  // flags neither names keep their values.
  void ApplyFlags(uint8_t setFlags, uint8_t clearFlags) {
    struct {
      uint8_t bit;
      bool* field;
    } flags[] = {
        {kFlag2005Plus, &sql2005Plus},       {kFlag2008Plus, &sql2008Plus}, {kFlag2012, &sql2012},
        {kFlagUpgradedFrom2000, &upgradedFrom2000}, {kFlag2000OrOlder, &sql2000OrOlder}, {kFlag70, &sql70},
    };
    for (auto& f : flags) {
      if (setFlags & f.bit) *f.field = true;
      if (clearFlags & f.bit) *f.field = false;
    }
  }

  // A newly opened file: no flags, no answer, no catalog kind.
  void ForgetFile() {
    sql2005Plus = sql2008Plus = sql2012 = upgradedFrom2000 = sql2000OrOlder = sql70 = false;
    asked = chosenByUser = userChose2005Plus = false;
    catalogKind = kCatalogNone;
  }
  // A new read of the same file finds the version anew from its boot page, unless the
  // user has chosen it and it was not yet read with. The 7.0 flag stays: every row of
  // the version table and every answer writes it again.
  void ForgetUnchosen() {
    if (chosenByUser) return;
    asked = false;
    sql2005Plus = sql2000OrOlder = sql2008Plus = sql2012 = upgradedFrom2000 = userChose2005Plus = false;
  }
};

}  // namespace mq
