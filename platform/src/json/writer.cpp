/*
 * Turns a C++ object, given as a bare pointer and the codec that describes its type, into a JSON
 * value. write switches on the codec's kind and calls itself for inner values, while write_fields
 * adds a record's members to an object and uses is_empty to decide which to leave out. Pointers
 * are cast without a check, so the codec must match the object behind the pointer. to_value
 * returns the finished tree, and write_text turns that tree into compact text.
 */
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "platform/src/json/leaves.hpp"
#include "platform/src/json/record.hpp"

namespace platform::json::detail {
namespace {

// Tells whether a value counts as empty for omission: false, zero, an empty string, list or map,
// JSON null, or an optional that holds nothing. An optional that holds 0 is not empty, since only
// its presence is asked. Records, enumerations and tagged values never count as empty.
bool is_empty(const Codec& codec, const void* in) {
  switch (codec.kind) {
    case Kind::boolean: return !*static_cast<const bool*>(in);
    case Kind::integer: return static_cast<const IntegerInfo*>(codec.info)->get(in) == 0;
    case Kind::number: return static_cast<const NumberInfo*>(codec.info)->get(in) == 0;
    case Kind::string: return static_cast<const std::string*>(in)->empty();
    case Kind::value: return static_cast<const Value*>(in)->is_null();
    case Kind::optional: return static_cast<const OptionalInfo*>(codec.info)->get(in) == nullptr;
    case Kind::patch: {
      auto& info = *static_cast<const OptionalInfo*>(codec.info);
      // A patch has three states: a value, an explicit null, and neither. Only the last is empty,
      // so an explicit null is still written as null.
      return info.get(in) == nullptr && !info.is_null(in);
    }
    case Kind::sequence: return static_cast<const SequenceInfo*>(codec.info)->size(in) == 0;
    case Kind::map: return static_cast<const MapInfo*>(codec.info)->size(in) == 0;
    case Kind::record:
    case Kind::enumeration:
    case Kind::tagged: return false;
  }
  return false;
}

// Declared ahead because write_fields and write call each other.
Value write(const Codec& codec, const void* in);

void write_fields(const RecordInfo& info, const void* in, Object& out) {
  const auto leaves = leaves_of(info, in);
  // Room for every member at once: grown one member at a time, an object of 33 members keeps
  // room for 42, and a list of records holds every one of them.
  out.reserve(out.size() + leaves.size());
  for (const Leaf& leaf : leaves) {
    const Codec& codec = *leaf.field->codec;
    // A patch field is tested even without the omit_empty flag, since writing null for an
    // untouched patch would make it look like an explicit null.
    bool empty = (leaf.field->flags & omit_empty) || codec.kind == Kind::patch;
    if (empty && is_empty(codec, leaf.member)) continue;
    out.emplace(leaf.field->name, write(codec, leaf.member));
  }
}

Value write(const Codec& codec, const void* in) {
  switch (codec.kind) {
    case Kind::boolean: return *static_cast<const bool*>(in);
    case Kind::integer: {
      auto& info = *static_cast<const IntegerInfo*>(codec.info);
      // The getter returns the bits as unsigned for both signs; the cast below turns all ones back
      // into -1. An unsigned number becomes int64 as long as it fits, so 5 is int64, while
      // 9223372036854775808 stays uint64.
      std::uint64_t bits = info.get(in);
      if (info.is_signed || bits <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(bits);
      }
      return bits;
    }
    case Kind::number: return static_cast<const NumberInfo*>(codec.info)->get(in);
    case Kind::string: return String(*static_cast<const std::string*>(in));
    case Kind::value: return *static_cast<const Value*>(in);
    case Kind::optional:
    case Kind::patch: {
      auto& info = *static_cast<const OptionalInfo*>(codec.info);
      const void* inner = info.get(in);
      return inner ? write(*info.inner, inner) : Value(nullptr);
    }
    case Kind::sequence: {
      auto& info = *static_cast<const SequenceInfo*>(codec.info);
      Array array;
      std::size_t size = info.size(in);
      array.reserve(size);
      for (std::size_t i = 0; i < size; ++i) array.push_back(write(*info.inner, info.at(in, i)));
      return array;
    }
    case Kind::map: {
      auto& info = *static_cast<const MapInfo*>(codec.info);
      struct Walker {
        const MapInfo& info;
        Object object;
      } walker{info, {}};
      // The callback captures nothing, so the codec and the object being filled reach it through
      // the pointer to the walker.
      info.each(in, &walker, [](void* walker, std::string_view key, const void* element) {
        auto& self = *static_cast<Walker*>(walker);
        self.object.emplace(key, write(*self.info.inner, element));
      });
      // A member of a local is not moved on return by itself; without the move, the whole object
      // would be copied.
      return std::move(walker.object);
    }
    case Kind::record: {
      Object object;
      write_fields(*static_cast<const RecordInfo*>(codec.info), in, object);
      return object;
    }
    case Kind::enumeration: {
      auto& info = *static_cast<const EnumInfo*>(codec.info);
      std::int64_t value = info.get(in);
      for (std::size_t i = 0; i < info.count; ++i) {
        if (info.entries[i].value == value) return String(info.entries[i].name);
      }
      // A number that matches no entry has no name to write and becomes null.
      return nullptr;
    }
    case Kind::tagged: {
      auto& info = *static_cast<const TaggedInfo*>(codec.info);
      // The accessor takes a pointer to non-const; the variant is only read here.
      const void* variant = info.variant(const_cast<void*>(in));
      const AlternativeInfo& alternative = info.alternatives[info.index(variant)];
      const void* value = alternative.get(variant);
      auto* record = alternative.codec->kind == Kind::record
                         ? static_cast<const RecordInfo*>(alternative.codec->info)
                         : nullptr;
      if (!info.tag_key.empty()) {
        Object object;
        // The tag goes in before the fields, so it is the first key of the object.
        object.emplace(info.tag_key, alternative.tag);
        if (record) write_fields(*record, value, object);
        return object;
      }
      // A record without fields has nothing to say beyond its tag and is written as a plain
      // string. Other alternatives become an object of one key, such as {"b":5} for an integer
      // tagged "b".
      if (record && record->count == 0) return String(alternative.tag);
      Object object;
      object.emplace(alternative.tag, write(*alternative.codec, value));
      return object;
    }
  }
  return nullptr;
}

}  // namespace

Value to_value(const Codec& codec, const void* in) { return write(codec, in); }

// The qualified name picks the function that writes text; plain write in this namespace is the one
// that builds a value from a codec.
std::string write_text(const Codec& codec, const void* in) { return json::write(write(codec, in)); }

}  // namespace platform::json::detail
