#pragma once

// The fields of a record with its flattened members' fields in their place. Included only by this
// folder's .cpp files.

#include <vector>

#include "platform/src/json/record.hpp"

namespace platform::json::detail {

// A field of a record after flattening, with the member it stands for (none when the record is
// only described, not read or written).
struct Leaf {
  const FieldInfo* field;
  void* member;
  bool seen = false;
};

// The record's fields in written order, flattened members' fields at the member's place.
std::vector<Leaf> leaves_of(const RecordInfo& record, const void* in);

}  // namespace platform::json::detail
