// The two-character type code of an object row (sysobjects on 7.0/2000, the object rows
// of a 2005-or-later catalog): one of the codes the server writes, a one-letter code
// followed by a space. This is the one table of them: each code, the kind of object the
// catalog readers make of it and which readers list that kind. A code outside it is a
// damaged row (DecodeObjectTypeCode, which both object-row decoders call), whose object
// is then as lost as one whose row could not be read at all. The readers switch over the
// kind, never over the code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace mq {

enum class ObjectRowKind : uint8_t {
  kUserTable,
  kProcedure,
  kFunction,
  kDefault,
  kRule,
  kView,
  kTrigger,
  kForeignKey,
  kCheckConstraint,
  kPrimaryKey,
  kUniqueKey,
  kSynonym,
  kSequence,
  kUnlisted,  // an object the program does not rebuild: its row is read and left out
};

// Which catalog readers list an object kind.
enum class ObjectListing : uint8_t {
  kBoth,      // the 7.0/2000 and the 2005-or-later reader
  kFrom2005,  // the 2005-or-later reader; 7.0/2000 keys come from the index rows
  kNeither,   // neither: the row is counted and left out
};

struct ObjectTypeCode {
  std::string_view code;  // two characters
  ObjectRowKind kind;
  ObjectListing listing;
};

inline constexpr ObjectTypeCode kObjectTypeCodes[] = {
    {"AF", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // CLR aggregate
    {"C ", ObjectRowKind::kCheckConstraint, ObjectListing::kBoth},
    {"D ", ObjectRowKind::kDefault, ObjectListing::kBoth},
    {"EC", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // edge constraint
    {"ET", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // external table
    {"F ", ObjectRowKind::kForeignKey, ObjectListing::kBoth},
    {"FI", ObjectRowKind::kFunction, ObjectListing::kBoth},
    {"FN", ObjectRowKind::kFunction, ObjectListing::kBoth},
    {"FS", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // CLR scalar function
    {"FT", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // CLR table-valued function
    {"IF", ObjectRowKind::kFunction, ObjectListing::kBoth},
    {"IT", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // internal table
    {"K ", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // 7.0 key
    {"L ", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // log
    {"P ", ObjectRowKind::kProcedure, ObjectListing::kBoth},
    {"PC", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // CLR procedure
    {"PG", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // plan guide
    {"PK", ObjectRowKind::kPrimaryKey, ObjectListing::kFrom2005},
    {"R ", ObjectRowKind::kRule, ObjectListing::kBoth},
    {"RF", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // replication filter procedure
    {"S ", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // system table
    {"SN", ObjectRowKind::kSynonym, ObjectListing::kFrom2005},
    {"SO", ObjectRowKind::kSequence, ObjectListing::kFrom2005},
    {"SP", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // security policy
    {"SQ", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // service queue
    {"ST", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // statistics tree
    {"TA", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // CLR trigger
    {"TF", ObjectRowKind::kFunction, ObjectListing::kBoth},
    {"TR", ObjectRowKind::kTrigger, ObjectListing::kBoth},
    {"TT", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // table type
    {"U ", ObjectRowKind::kUserTable, ObjectListing::kBoth},
    {"UQ", ObjectRowKind::kUniqueKey, ObjectListing::kFrom2005},
    {"V ", ObjectRowKind::kView, ObjectListing::kBoth},
    {"X ", ObjectRowKind::kUnlisted, ObjectListing::kNeither},          // extended procedure
};

// The kind of an object row's type code (two characters); Corrupt when the table holds
// no such code.
inline Status DecodeObjectTypeCode(const char code[2], ObjectRowKind* kind) {
  const std::string_view c(code, 2);
  for (const ObjectTypeCode& t : kObjectTypeCodes)
    if (c == t.code) {
      *kind = t.kind;
      return Status::Ok();
    }
  return Status::Corrupt("object row of an unknown type");
}

}  // namespace mq
