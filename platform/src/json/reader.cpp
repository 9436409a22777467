/*
 * Fills a C++ object from a parsed JSON value by walking the type's codec tables and the value
 * side by side. `read_value` and `read_text` each run one Reader and turn a false result into an
 * Error. `read` picks a method by the codec's kind, and the methods for nested kinds call back
 * into it, so the recursion follows the shape of the C++ type. A shared path grows and shrinks
 * with that recursion; a fault copies it, and `error` later turns the copy into the failed path
 * and a text position. The target is written during the walk, so a failed read can leave it partly
 * filled.
 */
#include <cmath>
#include <format>
#include <span>
#include <unordered_map>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "platform/src/json/leaves.hpp"
#include "platform/src/json/parser.hpp"
#include "platform/src/json/record.hpp"

namespace platform::json::detail {
namespace {

// "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`"; `none` when empty.
template <class Names>
std::string expected_names(const Names& names, std::string_view none) {
  if (names.empty()) return std::string(none);
  if (names.size() == 1) return std::format("expected `{}`", names[0]);
  if (names.size() == 2) return std::format("expected `{}` or `{}`", names[0], names[1]);
  std::string text = "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::format_to(std::back_inserter(text), "{}`{}`", i == 0 ? "" : ", ", names[i]);
  }
  return text;
}

// The plural depends on the count: "struct View with 1 element", but "with 0 elements" and "with 2
// elements".
std::string length_expectation(std::string_view kind, std::string_view name, std::size_t count) {
  return std::format("{} {} with {} element{}", kind, name, count, count == 1 ? "" : "s");
}

// One read of a value into a C++ object. The first fault ends it; its text and the path of the
// value that failed are kept for the error.
class Reader {
 public:
  // The pointer, not the text, says where the value came from: null means an already parsed value,
  // while an empty list still means text, so errors then carry a position. The options and the
  // list are not copied and must outlive the reader.
  Reader(const ReadOptions& options, std::string_view text, const std::vector<Duplicate>* repeated)
      : options_(options), text_(text), from_text_(repeated != nullptr) {
    if (repeated) {
      for (const Duplicate& duplicate : *repeated) {
        // The map's key is a view of the duplicate's own `object_path`, and the entry is a pointer
        // to it, so the list must not change while the reader is in use.
        repeated_[duplicate.object_path].push_back(&duplicate);
      }
    }
  }

  // `out` must point to an object of the type that the codec describes, since each branch casts
  // it, and `info`, without a check. A false result comes with a fault already recorded, so
  // callers just pass it up.
  bool read(const Codec& codec, const Value& value, void* out) {
    switch (codec.kind) {
      case Kind::boolean:
        if (!value.is_bool()) return invalid_type(value, "a boolean");
        *static_cast<bool*>(out) = value.get_bool();
        return true;
      case Kind::integer: return integer(*static_cast<const IntegerInfo*>(codec.info), value, out);
      case Kind::number: return number(*static_cast<const NumberInfo*>(codec.info), value, out);
      case Kind::string:
        if (!value.is_string()) return invalid_type(value, "a string");
        static_cast<std::string*>(out)->assign(value.get_string());
        return true;
      case Kind::value: *static_cast<Value*>(out) = value; return true;
      case Kind::optional:
      case Kind::patch: {
        auto& info = *static_cast<const OptionalInfo*>(codec.info);
        // Null is settled here and never reaches the inner codec, so an optional that holds a
        // json::Value becomes empty rather than holding a null.
        if (value.is_null()) {
          info.set_null(out);
          return true;
        }
        // The inner object is created first and then read in place. No path step is added, because
        // an optional adds no level to the JSON.
        return read(*info.inner, value, info.emplace(out));
      }
      case Kind::sequence:
        return sequence(*static_cast<const SequenceInfo*>(codec.info), value, out);
      case Kind::map: return map(*static_cast<const MapInfo*>(codec.info), value, out);
      case Kind::record: return record(*static_cast<const RecordInfo*>(codec.info), value, out);
      case Kind::enumeration:
        return enumeration(*static_cast<const EnumInfo*>(codec.info), value, out);
      case Kind::tagged: return tagged(*static_cast<const TaggedInfo*>(codec.info), value, out);
    }
    return false;
  }

  // Meant for use after `read` has returned false, and while the value read still exists, because
  // the steps of the fault's path view its keys. A position is the end of the failed value, found
  // by following the path through the text again, unless a repeated key has set its own.
  Error error() const {
    if (options_.failed_path) *options_.failed_path = path_text(fault_path_);
    if (!from_text()) return Error(Fault::shape, fault_);
    std::size_t end = fault_end_ ? *fault_end_ : end_of(text_, fault_path_);
    return Error(Fault::shape, fault_ + position_suffix(text_, end));
  }

 private:
  bool from_text() const { return from_text_; }

  bool fault(std::string text) {
    fault_ = std::move(text);
    // The path is copied because the callers pop their steps from `path_` while they return,
    // before `error` runs.
    fault_path_ = path_;
    return false;
  }

  // A fault of the value one step down from the current one.
  bool fault_at(Step step, std::string text) {
    path_.push_back(step);
    fault(std::move(text));
    path_.pop_back();
    return false;
  }

  bool invalid_type(const Value& value, std::string_view expected) {
    return fault(std::format("invalid type: {}, expected {}", describe(value), expected));
  }

  // Reads the value inside the current one, one step down.
  bool read_at(Step step, const Codec& codec, const Value& value, void* out) {
    // The step is popped on failure too, so that pushes and pops stay paired; the fault has its
    // own copy by then.
    path_.push_back(step);
    bool read = this->read(codec, value, out);
    path_.pop_back();
    return read;
  }

  // Takes only values stored as integers, so 1.0 is an invalid type even though it is whole. The
  // range is checked before the value is narrowed: 256 for a u8 exceeds the maximum of 255 and
  // fails.
  bool integer(const IntegerInfo& info, const Value& value, void* out) {
    bool fits;
    std::uint64_t bits;
    if (value.is_int64()) {
      std::int64_t number = value.get_int64();
      fits = info.is_signed ? number >= info.min && number <= static_cast<std::int64_t>(info.max)
                            : number >= 0 && static_cast<std::uint64_t>(number) <= info.max;
      // A negative number travels as its two's complement bits, and `set` casts them back: -1
      // becomes 64 one bits, which an i8 takes as -1 again.
      bits = static_cast<std::uint64_t>(number);
    } else if (value.is_uint64()) {
      bits = value.get_uint64();
      // An unsigned value cannot be below the minimum, so the upper bound is enough for signed
      // targets too: 9223372036854775808 fails for an i64, whose maximum is one less.
      fits = bits <= info.max;
    } else {
      return invalid_type(value, info.name);
    }
    if (!fits)
      return fault(std::format("invalid value: {}, expected {}", describe(value), info.name));
    info.set(out, bits);
    return true;
  }

  // Integers are accepted as well and converted to double, which rounds those too large to be
  // exact: 9007199254740993 becomes 9007199254740992.
  bool number(const NumberInfo& info, const Value& value, void* out) {
    if (!value.is_number()) return invalid_type(value, info.name);
    double number = value.to_number<double>();
    // This matters for f32, where 1e39 is a finite double but beyond the type's maximum of about
    // 3.4e38. For f64 no finite double can exceed the maximum.
    if (std::isfinite(number) && std::abs(number) > info.max)
      return fault(std::format("invalid value: {}, expected {}", describe(value), info.name));
    info.set(out, number);
    return true;
  }

  bool sequence(const SequenceInfo& info, const Value& value, void* out) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    const Array& array = value.get_array();
    // Earlier elements are dropped, so the result holds the array's elements alone and is not
    // appended to old content.
    info.restart(out, array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (!read_at(i, *info.inner, array[i], info.append(out))) return false;
    }
    return true;
  }

  // Replaces the old content. Keys repeated in the text are not refused here, unlike a record's
  // fields: {"a":1,"a":2} gives 2, as parsing kept the last value.
  bool map(const MapInfo& info, const Value& value, void* out) {
    if (!value.is_object()) return invalid_type(value, "a map");
    info.clear(out);
    for (const auto& member : value.get_object()) {
      std::string_view key = member.key();
      if (!read_at(key, *info.inner, member.value(), info.insert(out, key))) return false;
    }
    return true;
  }

  bool record(const RecordInfo& info, const Value& value, void* out) {
    if (value.is_object()) return record_object(info, value.get_object(), out, {});
    if (value.is_array()) {
      const Array& array = value.get_array();
      return record_array(info, "struct", {array.data(), array.size()}, 0, out);
    }
    return invalid_type(value, std::format("struct {}", info.name));
  }

  // The key that the text gave twice in this object, among those the reader knows.
  template <class Known>
  const Duplicate* repeated_key(Known known) {
    if (repeated_.empty()) return nullptr;
    auto here = repeated_.find(path_text(path_));
    if (here == repeated_.end()) return nullptr;
    for (const Duplicate* duplicate : here->second) {
      if (known(duplicate->key)) return duplicate;
    }
    return nullptr;
  }

  bool repeated(const Duplicate& duplicate) {
    fault(std::format("duplicate field `{}`", duplicate.key));
    // Without this the error would point to the end of the whole object, since the fault's path
    // names the object and not the key.
    fault_end_ = duplicate.end;
    return false;
  }

  // Reads a record from an object; `tag_key`, when not empty, is known and already read.
  bool record_object(const RecordInfo& info, const Object& object, void* out,
                     std::string_view tag_key) {
    std::vector<Leaf> leaves = leaves_of(info, out);
    // The pointers returned stay valid because `leaves` is not resized after this point.
    auto find = [&](std::string_view key) -> Leaf* {
      for (Leaf& leaf : leaves) {
        if (leaf.field->name == key) return &leaf;
      }
      return nullptr;
    };
    // Checked before any member is read, so a repeated field is reported ahead of a wrong type or
    // an unknown key in the same object.
    if (auto* duplicate =
            repeated_key([&](std::string_view key) { return find(key) != nullptr; })) {
      return repeated(*duplicate);
    }
    for (const auto& member : object) {
      std::string_view key = member.key();
      // The tag is no field of the record, so with unknown keys refused it would otherwise be
      // reported as one.
      if (!tag_key.empty() && key == tag_key) continue;
      Leaf* leaf = find(key);
      if (leaf == nullptr) {
        if (options_.unknown_keys == UnknownKeys::ignore) continue;
        std::vector<std::string_view> names;
        names.reserve(leaves.size());
        for (const Leaf& known : leaves) names.push_back(known.field->name);
        // The tag is a legal key here, so the error lists it first: tag `kind` with fields `a` and
        // `b` gives "expected one of `kind`, `a`, `b`".
        if (!tag_key.empty()) names.insert(names.begin(), tag_key);
        return fault_at(key, std::format("unknown field `{}`, {}", key,
                                         expected_names(names, "there are no fields")));
      }
      if (!read_at(key, *leaf->field->codec, member.value(), leaf->member)) return false;
      leaf->seen = true;
    }
    for (const Leaf& leaf : leaves) {
      // Optional and patch members pass as well, because `field_info` gives them the `defaulted`
      // flag. A field passed over here keeps the value it had before the read.
      if (!leaf.seen && !(leaf.field->flags & defaulted)) {
        return fault(std::format("missing field `{}`", leaf.field->name));
      }
    }
    return true;
  }

  // Reads a record from the elements of an array, which stand at `first` onwards in it.
  bool record_array(const RecordInfo& info, std::string_view kind, std::span<const Value> elements,
                    std::size_t first, void* out) {
    std::vector<Leaf> leaves = leaves_of(info, out);
    for (std::size_t i = 0; i < elements.size() && i < leaves.size(); ++i) {
      // `first` shifts the path to the index in the whole array: in ["route", 5] the tag is split
      // off, so the 5 is element 0 here but is reported at index 1.
      if (!read_at(first + i, *leaves[i].field->codec, elements[i], leaves[i].member)) return false;
    }
    // Tested after the elements that have a field are read, so a bad element is reported before a
    // bad length. The length given leaves out a tag: four entries including the tag count as 3.
    if (elements.size() > leaves.size()) {
      return fault(
          std::format("invalid length {}, expected fewer elements in array", elements.size()));
    }
    // A short array names the position of the first field it lacks that may not be left off.
    for (std::size_t i = elements.size(); i < leaves.size(); ++i) {
      if (!(leaves[i].field->flags & positional_default)) {
        // The number is the position of the lacking field, not the array's length: with one
        // element given, field 1 free to be left off and field 2 required, the text says "invalid
        // length 2".
        return fault(std::format("invalid length {}, expected {}", i,
                                 length_expectation(kind, info.name, leaves.size())));
      }
    }
    return true;
  }

  std::span<const EnumEntryInfo> entries(const EnumInfo& info) {
    return {info.entries, info.count};
  }

  // The result is false in every case, so that a reader method can return it directly.
  bool unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return fault(std::format("unknown variant `{}`, {}", name,
                             expected_names(names, "there are no variants")));
  }

  bool enumeration(const EnumInfo& info, const Value& value, void* out) {
    std::string_view name;
    if (value.is_string()) {
      name = value.get_string();
    } else if (value.is_object() && value.get_object().size() == 1) {
      const auto& member = *value.get_object().begin();
      name = member.key();
      // Tested before the name is looked up, so {"bogus":1} fails for its value and not as an
      // unknown variant.
      if (!member.value().is_null()) {
        return fault_at(name,
                        std::format("invalid type: {}, expected unit", describe(member.value())));
      }
    } else if (from_text()) {
      return fault("expected value");
    } else if (value.is_object()) {
      return fault("invalid value: map, expected map with a single key");
    } else {
      return invalid_type(value, "string or map");
    }
    for (const EnumEntryInfo& entry : entries(info)) {
      if (entry.name == name) {
        info.set(out, entry.value);
        return true;
      }
    }
    std::vector<std::string_view> names;
    for (const EnumEntryInfo& entry : entries(info)) names.push_back(entry.name);
    return unknown_variant(name, names);
  }

  // Compares the tags exactly, in table order. On a miss it records the fault at the current path
  // and returns null, so callers only have to return false.
  const AlternativeInfo* alternative(const TaggedInfo& info, std::string_view tag) {
    for (std::size_t i = 0; i < info.count; ++i) {
      if (info.alternatives[i].tag == tag) return &info.alternatives[i];
    }
    std::vector<std::string_view> tags;
    tags.reserve(info.count);
    for (std::size_t i = 0; i < info.count; ++i) tags.push_back(info.alternatives[i].tag);
    unknown_variant(tag, tags);
    return nullptr;
  }

  // Null means that the alternative is no record, and so has neither fields to match beside a tag
  // nor a positional form.
  static const RecordInfo* record_of(const AlternativeInfo& alternative) {
    return alternative.codec->kind == Kind::record
               ? static_cast<const RecordInfo*>(alternative.codec->info)
               : nullptr;
  }

  // From here on the helpers get the address of the std::variant member, not of the record around
  // it, as the alternatives' `emplace` expects.
  bool tagged(const TaggedInfo& info, const Value& value, void* out) {
    void* variant = info.variant(out);
    return info.tag_key.empty() ? tagged_outside(info, value, variant)
                                : tagged_inside(info, value, variant);
  }

  // The tag's value, checked: a string naming one of the alternatives.
  const AlternativeInfo* tag(const TaggedInfo& info, Step step, const Value& value) {
    // The step is pushed so that a fault names the tag itself rather than the union around it.
    path_.push_back(step);
    const AlternativeInfo* found = nullptr;
    if (!value.is_string()) {
      invalid_type(value, "variant identifier");
    } else {
      found = alternative(info, value.get_string());
    }
    path_.pop_back();
    return found;
  }

  bool tagged_inside(const TaggedInfo& info, const Value& value, void* variant) {
    if (value.is_object()) {
      const Object& object = value.get_object();
      // A repeated tag is refused before it is used, since it decides which alternative is read.
      // Repeated fields are left to `record_object`, which knows their names.
      if (auto* duplicate =
              repeated_key([&](std::string_view key) { return key == info.tag_key; })) {
        return repeated(*duplicate);
      }
      auto found = object.find(info.tag_key);
      if (found == object.end()) return fault(std::format("missing field `{}`", info.tag_key));
      const AlternativeInfo* alternative = tag(info, info.tag_key, found->value());
      if (!alternative) return false;
      // Switches the variant to a default-constructed alternative, so defaulted fields start from
      // that alternative's own values, and anything held before is gone.
      void* out = alternative->emplace(variant);
      if (const RecordInfo* record = record_of(*alternative)) {
        return record_object(*record, object, out, info.tag_key);
      }
      // An alternative that is no record gets the whole object, with the tag still among its
      // members.
      return read(*alternative->codec, value, out);
    }
    if (value.is_array()) {
      const Array& array = value.get_array();
      if (array.empty()) return fault(std::format("missing field `{}`", info.tag_key));
      const AlternativeInfo* alternative = tag(info, std::size_t{0}, array[0]);
      if (!alternative) return false;
      void* out = alternative->emplace(variant);
      const RecordInfo* record = record_of(*alternative);
      if (!record) return invalid_type(value, std::format("internally tagged enum {}", info.name));
      // The array is known not to be empty here, so the size less one cannot wrap around. An array
      // of the tag alone passes an empty span, which works if every field may be left off.
      return record_array(*record, "struct variant", {array.data() + 1, array.size() - 1}, 1, out);
    }
    return invalid_type(value, std::format("internally tagged enum {}", info.name));
  }

  bool tagged_outside(const TaggedInfo& info, const Value& value, void* variant) {
    if (value.is_string()) {
      const AlternativeInfo* alternative = this->alternative(info, value.get_string());
      if (!alternative) return false;
      const RecordInfo* record = record_of(*alternative);
      // A bare tag is enough only for a record without fields. This is tested before `emplace`, so
      // a refused tag leaves the variant as it was.
      if (!record || record->count > 0) {
        return fault(std::format("invalid type: unit variant, expected {} {}",
                                 record ? "struct variant" : "newtype variant",
                                 record ? record->name : alternative->tag));
      }
      alternative->emplace(variant);
      return true;
    }
    if (value.is_object()) {
      const Object& object = value.get_object();
      if (object.size() != 1) return fault("invalid value: map, expected map with a single key");
      const auto& member = *object.begin();
      // The key is wrapped as a string value so that `tag` can check it like any other tag, with
      // an unknown one reported at that key.
      const AlternativeInfo* alternative = tag(info, member.key(), Value(member.key()));
      if (!alternative) return false;
      return read_at(member.key(), *alternative->codec, member.value(),
                     alternative->emplace(variant));
    }
    return invalid_type(value, std::format("enum {}", info.name));
  }

  const ReadOptions& options_;
  std::string_view text_;
  bool from_text_;
  // The text's repeated keys by the path of their object, so that each object finds its own at
  // once.
  std::unordered_map<std::string_view, std::vector<const Duplicate*>> repeated_;
  // The steps from the outermost value to the one being read; empty at the root. Keys are views
  // into the value or the codec tables, not copies.
  std::vector<Step> path_;
  std::string fault_;
  std::vector<Step> fault_path_;
  // Set only for a repeated key; otherwise `error` works out the position from `fault_path_`.
  std::optional<std::size_t> fault_end_;
};

}  // namespace

Result<void> read_value(const Codec& codec, const Value& value, void* out,
                        const ReadOptions& options) {
  // With no list of repeated keys, errors carry no position.
  Reader reader(options, {}, nullptr);
  if (!reader.read(codec, value, out)) return fail(reader.error());
  return {};
}

Result<void> read_text(const Codec& codec, std::string_view text, void* out,
                       const ReadOptions& options) {
  // A syntax error returns from here, before `out` is touched. `parsed` has to live as long as the
  // reader, which keeps pointers to its duplicates and views of its keys.
  Parsed parsed = TRY(parse_noting_duplicates(text));
  Reader reader(options, text, &parsed.duplicates);
  if (!reader.read(codec, parsed.value, out)) return fail(reader.error());
  return {};
}

}  // namespace platform::json::detail
