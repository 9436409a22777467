/*
 * Lists a record's fields by walking them depth first and descending into flattened members, so
 * that nested ones keep their order.
 */
#include "platform/src/json/leaves.hpp"

namespace platform::json::detail {
namespace {

void gather(const RecordInfo& record, void* in, std::vector<Leaf>& leaves) {
  for (std::size_t i = 0; i < record.count; ++i) {
    const FieldInfo& field = record.fields[i];
    // A null record gives null members all the way down.
    void* member = in ? field.member(in) : nullptr;
    if (field.flags & flattened) {
      gather(*static_cast<const RecordInfo*>(field.codec->info), member, leaves);
    } else {
      leaves.push_back({&field, member});
    }
  }
}

}  // namespace

std::vector<Leaf> leaves_of(const RecordInfo& record, const void* in) {
  std::vector<Leaf> leaves;
  leaves.reserve(record.count);
  gather(record, const_cast<void*>(in), leaves);
  return leaves;
}

}  // namespace platform::json::detail
