#pragma once

// The mapping between C++ records and JSON. A record is described once, by a field list:
//
//   struct View {
//     std::string name;
//     std::string q;
//     Sort sort = Sort::newest;
//     std::optional<std::string> space;
//
//     static constexpr auto fields = json::fields(
//         json::field("name", &View::name).described("The view's identifier."),
//         json::field("q", &View::q).defaulted(),
//         json::field("sort", &View::sort).defaulted(),
//         json::field("space", &View::space));
//   };
//
// and that list gives its reader, its writer and its JSON Schema. The templates here only build
// constant tables; the reading, writing and schema walking are compiled once, in the library.
// The tables never change, so any thread may read, write or describe at any time.
//
// Member types: bool, the integer types (range-checked on reading), float and double,
// std::string, json::Value (taken as it is), std::optional<T>, json::Patch<T>, std::vector<T>,
// std::map<std::string, T>, records (a static `fields` list), enumerations (a `json_enumeration`
// function found by argument-dependent lookup) and tagged unions (a static `variants`
// description over a std::variant member).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

namespace platform::json {

// What a reader does with an object key that names no field of the record: skip it, whatever its
// value (the default), or fail with "unknown field `k`, expected one of `a`, `b`".
enum class UnknownKeys { ignore, refuse };

// Choices for one read.
struct ReadOptions {
  UnknownKeys unknown_keys = UnknownKeys::ignore;
  // When set, a failed read writes here the path of the value that failed, like
  // "threads[2].subject" ("" for the value itself). Error texts never hold the path.
  std::string* failed_path = nullptr;
};

// A field of a patch: left out, given as null, or given a value. Reading maps an absent key, null
// and any other value to these three; writing leaves an absent field's key out.
template <class T>
class Patch {
 public:
  // Absent.
  Patch() = default;
  Patch(T value) : value_(std::move(value)) {}
  static Patch null() {
    Patch patch;
    patch.null_ = true;
    return patch;
  }

  bool absent() const { return !null_ && !value_; }
  bool is_null() const { return null_; }
  bool has_value() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }

  // The value, or nothing when absent or null.
  const std::optional<T>& value() const { return value_; }

  friend bool operator==(const Patch&, const Patch&) = default;

 private:
  std::optional<T> value_;
  bool null_ = false;
};

namespace detail {

// The type-erased description of a C++ type that the compiled walker reads, writes and
// describes. Every table is a constant; nothing here is changed after compilation.
struct Codec;

enum class Kind : std::uint8_t {
  boolean,
  integer,
  number,
  string,
  value,
  optional,
  patch,
  sequence,
  map,
  record,
  enumeration,
  tagged,
};

struct IntegerInfo {
  std::string_view name;  // "u32", "i64", ...
  bool is_signed;
  std::int64_t min;
  std::uint64_t max;
  void (*set)(void* out, std::uint64_t bits);
  std::uint64_t (*get)(const void* in);
};

struct NumberInfo {
  std::string_view name;  // "f64", "f32"
  double max;             // the largest finite magnitude the type holds
  void (*set)(void* out, double value);
  double (*get)(const void* in);
};

// std::optional and Patch.
struct OptionalInfo {
  const Codec* inner;
  const void* (*get)(const void* in);  // nullptr when empty
  void* (*emplace)(void* out);
  bool (*is_null)(const void* in);  // Patch only
  void (*set_null)(void* out);      // none for std::optional
};

struct SequenceInfo {
  const Codec* inner;
  std::size_t (*size)(const void* in);
  const void* (*at)(const void* in, std::size_t index);
  void (*restart)(void* out, std::size_t count);  // empties it and makes room for `count`
  void* (*append)(void* out);
};

struct MapInfo {
  const Codec* inner;
  std::size_t (*size)(const void* in);
  void (*each)(const void* in, void* walker,
               void (*visit)(void* walker, std::string_view key, const void* element));
  void (*clear)(void* out);
  void* (*insert)(void* out, std::string_view key);  // replaces an earlier entry of the key
};

enum FieldFlags : std::uint8_t {
  defaulted = 1,           // may be absent; the record's own value stays
  omit_empty = 2,          // left out on writing when empty, false, zero or none
  flattened = 4,           // the member's fields stand in the record's own object
  positional_default = 8,  // may also be left off the end of the positional (array) form
};

struct FieldInfo {
  std::string_view name;
  std::string_view description;
  std::uint8_t flags;
  const Codec* codec;
  void* (*member)(void* record);
};

struct RecordInfo {
  std::string_view name;
  std::string_view description;
  const FieldInfo* fields;
  std::size_t count;
};

struct EnumEntryInfo {
  std::int64_t value;
  std::string_view name;
};

struct EnumInfo {
  std::string_view name;
  const EnumEntryInfo* entries;
  std::size_t count;
  void (*set)(void* out, std::int64_t value);
  std::int64_t (*get)(const void* in);
  std::string_view description = {};
};

struct AlternativeInfo {
  std::string_view tag;
  const Codec* codec;
  void* (*emplace)(void* variant);
  const void* (*get)(const void* variant);
};

struct TaggedInfo {
  std::string_view name;
  std::string_view tag_key;  // empty: the tag is the key of a one-member object around the value
  const AlternativeInfo* alternatives;
  std::size_t count;
  void* (*variant)(void* record);
  std::size_t (*index)(const void* variant);
};

struct Codec {
  Kind kind;
  const void* info;  // IntegerInfo, NumberInfo, ...; nullptr for the kinds that need none
};

Result<void> read_value(const Codec& codec, const Value& value, void* out,
                        const ReadOptions& options);
Result<void> read_text(const Codec& codec, std::string_view text, void* out,
                       const ReadOptions& options);
Value to_value(const Codec& codec, const void* in);
std::string write_text(const Codec& codec, const void* in);
Value schema_of(const Codec& codec);

// The unqualified name of a type, as the compiler spells it.
template <class T>
consteval std::string_view type_name() {
  std::string_view name = __PRETTY_FUNCTION__;
  name = name.substr(name.find("T = ") + 4);
  name = name.substr(0, name.find_first_of("];"));
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':') start = i + 1;
  }
  return name.substr(start);
}

}  // namespace detail

// One field of a record: its JSON key and the member that holds it. Build it with `json::field`.
template <class T, class M>
struct Field {
  std::string_view name;
  M T::* member;
  std::string_view description = {};
  std::uint8_t flags = 0;

  // The field's description in the JSON Schema.
  constexpr Field described(std::string_view text) const {
    Field copy = *this;
    copy.description = text;
    return copy;
  }
  // The key may be absent on reading, and so may the field's element in the positional form;
  // the member then keeps the value that the record's default constructor gave it. Optional and
  // patch fields may always be absent from an object, but hold their place in an array unless
  // they are marked so.
  constexpr Field defaulted() const {
    Field copy = *this;
    copy.flags |= detail::defaulted | detail::positional_default;
    return copy;
  }
  // The key is left out on writing while the member is empty, false, zero or none; so it may
  // also be absent on reading, like a defaulted field.
  constexpr Field omit_empty() const {
    Field copy = *this;
    copy.flags |= detail::omit_empty | detail::defaulted | detail::positional_default;
    return copy;
  }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::* member) {
  return {name, member};
}

// A member record whose fields stand in this record's own object (and, in the positional form,
// in its own array, at the member's place).
template <class T, class M>
constexpr Field<T, M> flatten(M T::* member) {
  return {{}, member, {}, detail::flattened};
}

namespace detail {

// A fixed list of fields of different types; a lighter std::tuple, as every record builds one.
template <std::size_t I, class F>
struct Slot {
  F field;
};

template <class Indices, class... F>
struct SlotList;
template <std::size_t... I, class... F>
struct SlotList<std::index_sequence<I...>, F...> : Slot<I, F>... {
  static constexpr std::size_t size = sizeof...(F);
};

template <std::size_t I, class F>
constexpr const F& slot(const Slot<I, F>& slot) {
  return slot.field;
}

}  // namespace detail

// The field list of a record, in the order in which they are written. The record's name appears
// in error texts ("struct View") and names its schema; it defaults to the C++ type's name.
template <class T, class... M>
struct Fields {
  detail::SlotList<std::index_sequence_for<M...>, Field<T, M>...> list;
  std::string_view name = detail::type_name<T>();
  std::string_view description = {};

  constexpr Fields named(std::string_view wire_name) const {
    Fields copy = *this;
    copy.name = wire_name;
    return copy;
  }
  // The record's description in its JSON Schema.
  constexpr Fields described(std::string_view text) const {
    Fields copy = *this;
    copy.description = text;
    return copy;
  }
};

template <class T, class... M>
constexpr Fields<T, M...> fields(Field<T, M>... list) {
  return {{{list}...}};
}

// The wire names of an enumeration, in value order. An enumeration takes part in the mapping
// through a function beside it:
//
//   constexpr auto json_enumeration(Sort) {
//     return json::enumeration<Sort>({{Sort::newest, "newest"}});
//   }
//
// A value is written as its name and read from its name (or from an object whose only member is
// the name, with null as its value). The schema is named after the type unless `named` says else,
// and `described` gives it a description.
template <class E>
struct EnumEntry {
  E value;
  std::string_view name;
};

template <class E, std::size_t N>
struct Enumeration {
  std::array<detail::EnumEntryInfo, N> entries;
  std::string_view name = detail::type_name<E>();
  std::string_view description = {};

  constexpr Enumeration named(std::string_view wire_name) const {
    Enumeration copy = *this;
    copy.name = wire_name;
    return copy;
  }
  // The schema's description of the enumeration.
  constexpr Enumeration described(std::string_view text) const {
    Enumeration copy = *this;
    copy.description = text;
    return copy;
  }
};

template <class E, std::size_t N>
constexpr Enumeration<E, N> enumeration(const EnumEntry<E> (&list)[N]) {
  Enumeration<E, N> result{};
  for (std::size_t i = 0; i < N; ++i) {
    result.entries[i] = {static_cast<std::int64_t>(list[i].value), list[i].name};
  }
  return result;
}

// The wire name of a case, for an enumeration whose list gives its cases in value order from 0.
template <class E>
  requires std::is_enum_v<E>
constexpr std::string_view wire(E value) {
  return json_enumeration(value).entries[static_cast<std::size_t>(value)].name;
}

// The case whose wire name is exactly `name` (byte for byte, letter case included), or none.
template <class E>
  requires std::is_enum_v<E>
constexpr std::optional<E> from_wire(std::string_view name) {
  for (const auto& entry : json_enumeration(E{}).entries) {
    if (entry.name == name) return static_cast<E>(entry.value);
  }
  return std::nullopt;
}

// A tagged union: a record whose one member is a std::variant of records, one tag per
// alternative, in the variant's order. Built with `tagged_inside` or `tagged_outside`:
//
//   struct BatchAction {
//     std::variant<Screen, Route, Trash> action;
//     static constexpr auto variants =
//         json::tagged_inside("kind", &BatchAction::action, {"screen", "route", "trash"});
//   };
//
// Inside: one object holding the tag under `key` (anywhere among its keys) beside the
// alternative's fields, or an array of the tag followed by the fields. Outside: an object with
// one member whose key is the tag and whose value is the alternative; an alternative without
// fields is written, and may be read, as the tag alone.
template <class T, class V, std::size_t N>
struct Variants {
  std::string_view key;
  V T::* member;
  std::array<std::string_view, N> tags;
  std::string_view name = detail::type_name<T>();

  constexpr Variants named(std::string_view wire_name) const {
    Variants copy = *this;
    copy.name = wire_name;
    return copy;
  }
};

template <class T, class V, std::size_t N>
constexpr Variants<T, V, N> tagged_inside(std::string_view key, V T::* member,
                                          const std::string_view (&tags)[N]) {
  static_assert(N == std::variant_size_v<V>, "one tag for each alternative");
  Variants<T, V, N> result{key, member, {}};
  for (std::size_t i = 0; i < N; ++i) result.tags[i] = tags[i];
  return result;
}

template <class T, class V, std::size_t N>
constexpr Variants<T, V, N> tagged_outside(V T::* member, const std::string_view (&tags)[N]) {
  return tagged_inside({}, member, tags);
}

namespace detail {

template <class T>
concept IsRecord = requires { T::fields.list; };
template <class T>
concept IsTagged = requires { T::variants.tags; };
template <class T>
concept IsEnumeration = std::is_enum_v<T> && requires(T value) { json_enumeration(value); };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsPatch : std::false_type {};
template <class T>
struct IsPatch<Patch<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T, class C, class A>
struct IsMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
consteval Codec make_codec();

// The codec of a type; a constant with static storage, so its address stands in tables.
template <class T>
inline constexpr Codec codec = make_codec<T>();

template <class T>
inline constexpr IntegerInfo integer_info{
    [] {
      if constexpr (std::is_signed_v<T>) {
        return std::array{"i8", "i16", "i32", "i64"}[std::bit_width(sizeof(T)) - 1];
      } else {
        return std::array{"u8", "u16", "u32", "u64"}[std::bit_width(sizeof(T)) - 1];
      }
    }(),
    std::is_signed_v<T>,
    static_cast<std::int64_t>(std::numeric_limits<T>::min()),
    static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
    [](void* out, std::uint64_t bits) { *static_cast<T*>(out) = static_cast<T>(bits); },
    [](const void* in) { return static_cast<std::uint64_t>(*static_cast<const T*>(in)); },
};

template <class T>
inline constexpr NumberInfo number_info{
    sizeof(T) == 4 ? "f32" : "f64",
    static_cast<double>(std::numeric_limits<T>::max()),
    [](void* out, double value) { *static_cast<T*>(out) = static_cast<T>(value); },
    [](const void* in) { return static_cast<double>(*static_cast<const T*>(in)); },
};

template <class O>
inline constexpr OptionalInfo optional_info{
    &codec<typename O::value_type>,
    [](const void* in) -> const void* {
      auto& optional = *static_cast<const O*>(in);
      return optional ? &*optional : nullptr;
    },
    [](void* out) -> void* { return &static_cast<O*>(out)->emplace(); },
    nullptr,
    [](void* out) { static_cast<O*>(out)->reset(); },
};

template <class P>
struct PatchAccess;
template <class T>
struct PatchAccess<Patch<T>> {
  static constexpr OptionalInfo info{
      &codec<T>,
      [](const void* in) -> const void* {
        auto& patch = *static_cast<const Patch<T>*>(in);
        return patch.has_value() ? &*patch : nullptr;
      },
      [](void* out) -> void* {
        auto& patch = *static_cast<Patch<T>*>(out);
        patch = Patch<T>(T{});
        return &*patch;
      },
      [](const void* in) { return static_cast<const Patch<T>*>(in)->is_null(); },
      [](void* out) { *static_cast<Patch<T>*>(out) = Patch<T>::null(); },
  };
};

template <class V>
inline constexpr SequenceInfo sequence_info{
    &codec<typename V::value_type>,
    [](const void* in) { return static_cast<const V*>(in)->size(); },
    [](const void* in, std::size_t index) -> const void* {
      return &(*static_cast<const V*>(in))[index];
    },
    [](void* out, std::size_t count) {
      auto& sequence = *static_cast<V*>(out);
      sequence.clear();
      sequence.reserve(count);
    },
    [](void* out) -> void* { return &static_cast<V*>(out)->emplace_back(); },
};

template <class M>
inline constexpr MapInfo map_info{
    &codec<typename M::mapped_type>,
    [](const void* in) { return static_cast<const M*>(in)->size(); },
    [](const void* in, void* walker, void (*visit)(void*, std::string_view, const void*)) {
      for (auto& [key, element] : *static_cast<const M*>(in)) visit(walker, key, &element);
    },
    [](void* out) { static_cast<M*>(out)->clear(); },
    [](void* out, std::string_view key) -> void* {
      auto& map = *static_cast<M*>(out);
      return &(map[std::string(key)] = typename M::mapped_type{});
    },
};

template <class T, std::size_t I>
void* member_of(void* record) {
  return &(static_cast<T*>(record)->*(detail::slot<I>(T::fields.list).member));
}

template <class T, std::size_t I>
consteval FieldInfo field_info() {
  const auto& field = detail::slot<I>(T::fields.list);
  using M = std::remove_reference_t<decltype(static_cast<T*>(nullptr)->*field.member)>;
  std::uint8_t flags = field.flags;
  if constexpr (IsOptional<M>::value || IsPatch<M>::value) flags |= defaulted;
  return {field.name, field.description, flags, &codec<M>, &member_of<T, I>};
}

template <class T>
struct RecordTable {
  static constexpr std::size_t count = decltype(T::fields.list)::size;
  template <std::size_t... I>
  static consteval std::array<FieldInfo, count> make(std::index_sequence<I...>) {
    return {field_info<T, I>()...};
  }
  static constexpr std::array<FieldInfo, count> fields = make(std::make_index_sequence<count>{});
  static constexpr RecordInfo info{T::fields.name, T::fields.description, fields.data(), count};
};

template <class E>
struct EnumTable {
  static constexpr auto names = json_enumeration(E{});
  static constexpr EnumInfo info{
      names.name,
      names.entries.data(),
      names.entries.size(),
      [](void* out, std::int64_t value) { *static_cast<E*>(out) = static_cast<E>(value); },
      [](const void* in) { return static_cast<std::int64_t>(*static_cast<const E*>(in)); },
      names.description,
  };
};

template <class T>
struct TaggedTable {
  using V = std::remove_cvref_t<decltype(static_cast<T*>(nullptr)->*T::variants.member)>;
  static constexpr std::size_t count = std::variant_size_v<V>;
  template <std::size_t I>
  static constexpr AlternativeInfo alternative() {
    return {
        T::variants.tags[I],
        &codec<std::variant_alternative_t<I, V>>,
        [](void* variant) -> void* { return &static_cast<V*>(variant)->template emplace<I>(); },
        [](const void* variant) -> const void* {
          return &std::get<I>(*static_cast<const V*>(variant));
        },
    };
  }
  template <std::size_t... I>
  static consteval std::array<AlternativeInfo, count> make(std::index_sequence<I...>) {
    return {alternative<I>()...};
  }
  static constexpr std::array<AlternativeInfo, count> alternatives =
      make(std::make_index_sequence<count>{});
  static constexpr TaggedInfo info{
      T::variants.name,
      T::variants.key,
      alternatives.data(),
      count,
      [](void* record) -> void* { return &(static_cast<T*>(record)->*T::variants.member); },
      [](const void* variant) { return static_cast<const V*>(variant)->index(); },
  };
};

template <class T>
consteval Codec make_codec() {
  if constexpr (std::is_same_v<T, bool>) {
    return {Kind::boolean, nullptr};
  } else if constexpr (std::is_integral_v<T>) {
    return {Kind::integer, &integer_info<T>};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {Kind::number, &number_info<T>};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {Kind::string, nullptr};
  } else if constexpr (std::is_same_v<T, Value>) {
    return {Kind::value, nullptr};
  } else if constexpr (IsOptional<T>::value) {
    return {Kind::optional, &optional_info<T>};
  } else if constexpr (IsPatch<T>::value) {
    return {Kind::patch, &PatchAccess<T>::info};
  } else if constexpr (IsVector<T>::value) {
    return {Kind::sequence, &sequence_info<T>};
  } else if constexpr (IsMap<T>::value) {
    return {Kind::map, &map_info<T>};
  } else if constexpr (IsRecord<T>) {
    return {Kind::record, &RecordTable<T>::info};
  } else if constexpr (IsTagged<T>) {
    return {Kind::tagged, &TaggedTable<T>::info};
  } else if constexpr (IsEnumeration<T>) {
    return {Kind::enumeration, &EnumTable<T>::info};
  } else {
    static_assert(false, "this type has no JSON form: give it a `fields` list");
  }
}

}  // namespace detail

// Reads a value of T from JSON text. A key given twice in one record's object fails with
// "duplicate field `k`"; syntax errors (kind Fault::syntax) and shape errors (Fault::shape) both
// end with " at line L column C".
template <class T>
Result<T> read(std::string_view text, const ReadOptions& options = {}) {
  T out{};
  TRY(detail::read_text(detail::codec<T>, text, &out, options));
  return out;
}

// Reads a value of T from a parsed value. Errors are shape errors and carry no position.
template <class T>
Result<T> from_value(const Value& value, const ReadOptions& options = {}) {
  T out{};
  TRY(detail::read_value(detail::codec<T>, value, &out, options));
  return out;
}

// The JSON value of a T, its keys in field order.
template <class T>
  requires(!std::is_same_v<T, Value>)
Value to_value(const T& in) {
  return detail::to_value(detail::codec<T>, &in);
}

// The compact JSON text of a T, the same text as `write(to_value(in))`.
template <class T>
  requires(!std::is_same_v<T, Value> && !std::is_convertible_v<T, Value>)
std::string write(const T& in) {
  return detail::write_text(detail::codec<T>, &in);
}

// The JSON Schema (2020-12) of T, self-contained: each named record, enumeration or union that T
// holds is a "$ref" to "#/$defs/Name", and "$defs" holds their schemas.
template <class T>
Value schema() {
  return detail::schema_of(detail::codec<T>);
}

// The named schemas of one document, such as the components of an API description. Each `use`
// gives the schema by which a property or a body refers to T ("$ref" to the prefix and T's name
// for a named record, enumeration or union), and adds T's schema and those it refers to. Owned by
// the document's builder; one thread at a time.
class Schemas {
 public:
  explicit Schemas(std::string ref_prefix = "#/components/schemas/");

  template <class T>
  Value use() {
    return use(detail::codec<T>);
  }

  // Every named schema added so far, by name, in the order in which they were first met.
  const Object& named() const { return named_; }

  // What `use<T>` calls with T's table.
  Value use(const detail::Codec& codec);

 private:
  std::string prefix_;
  Object named_;
};

}  // namespace platform::json
