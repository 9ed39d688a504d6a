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

enum class ObjectKind : uint8_t {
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
  ObjectKind kind;
  ObjectListing listing;
};

inline constexpr ObjectTypeCode kObjectTypeCodes[] = {
    {"AF", ObjectKind::kUnlisted, ObjectListing::kNeither},          // CLR aggregate
    {"C ", ObjectKind::kCheckConstraint, ObjectListing::kBoth},
    {"D ", ObjectKind::kDefault, ObjectListing::kBoth},
    {"EC", ObjectKind::kUnlisted, ObjectListing::kNeither},          // edge constraint
    {"ET", ObjectKind::kUnlisted, ObjectListing::kNeither},          // external table
    {"F ", ObjectKind::kForeignKey, ObjectListing::kBoth},
    {"FI", ObjectKind::kFunction, ObjectListing::kBoth},
    {"FN", ObjectKind::kFunction, ObjectListing::kBoth},
    {"FS", ObjectKind::kUnlisted, ObjectListing::kNeither},          // CLR scalar function
    {"FT", ObjectKind::kUnlisted, ObjectListing::kNeither},          // CLR table-valued function
    {"IF", ObjectKind::kFunction, ObjectListing::kBoth},
    {"IT", ObjectKind::kUnlisted, ObjectListing::kNeither},          // internal table
    {"K ", ObjectKind::kUnlisted, ObjectListing::kNeither},          // 7.0 key
    {"L ", ObjectKind::kUnlisted, ObjectListing::kNeither},          // log
    {"P ", ObjectKind::kProcedure, ObjectListing::kBoth},
    {"PC", ObjectKind::kUnlisted, ObjectListing::kNeither},          // CLR procedure
    {"PG", ObjectKind::kUnlisted, ObjectListing::kNeither},          // plan guide
    {"PK", ObjectKind::kPrimaryKey, ObjectListing::kFrom2005},
    {"R ", ObjectKind::kRule, ObjectListing::kBoth},
    {"RF", ObjectKind::kUnlisted, ObjectListing::kNeither},          // replication filter procedure
    {"S ", ObjectKind::kUnlisted, ObjectListing::kNeither},          // system table
    {"SN", ObjectKind::kSynonym, ObjectListing::kFrom2005},
    {"SO", ObjectKind::kSequence, ObjectListing::kFrom2005},
    {"SP", ObjectKind::kUnlisted, ObjectListing::kNeither},          // security policy
    {"SQ", ObjectKind::kUnlisted, ObjectListing::kNeither},          // service queue
    {"ST", ObjectKind::kUnlisted, ObjectListing::kNeither},          // statistics tree
    {"TA", ObjectKind::kUnlisted, ObjectListing::kNeither},          // CLR trigger
    {"TF", ObjectKind::kFunction, ObjectListing::kBoth},
    {"TR", ObjectKind::kTrigger, ObjectListing::kBoth},
    {"TT", ObjectKind::kUnlisted, ObjectListing::kNeither},          // table type
    {"U ", ObjectKind::kUserTable, ObjectListing::kBoth},
    {"UQ", ObjectKind::kUniqueKey, ObjectListing::kFrom2005},
    {"V ", ObjectKind::kView, ObjectListing::kBoth},
    {"X ", ObjectKind::kUnlisted, ObjectListing::kNeither},          // extended procedure
};

// The kind of an object row's type code (two characters); Corrupt when the table holds
// no such code.
inline Status DecodeObjectTypeCode(const char code[2], ObjectKind* kind) {
  const std::string_view c(code, 2);
  for (const ObjectTypeCode& t : kObjectTypeCodes)
    if (c == t.code) {
      *kind = t.kind;
      return Status::Ok();
    }
  return Status::Corrupt("object row of an unknown type");
}

}  // namespace mq
