/*
 * Turns a codec, the run-time description of a type, into a JSON Schema value by walking its kinds
 * recursively. SchemaWriter::use decides whether a type is written in place or stored under its
 * name and referred to; body writes the schema itself and goes through use for the elements and
 * fields inside it. Named schemas collect in an Object that the caller owns. schema_of hands in a
 * fresh one and attaches it as "$defs", while Schemas keeps one across calls, so that several
 * roots share their definitions.
 */
#include <format>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "platform/src/json/leaves.hpp"
#include "platform/src/json/record.hpp"

namespace platform::json::detail {
namespace {

// Builds schemas, putting each named one in `named` and referring to it by `prefix` and name.
class SchemaWriter {
 public:
  SchemaWriter(std::string_view prefix, Object& named) : prefix_(prefix), named_(named) {}

  // The schema by which a property or an element refers to the type.
  Value use(const Codec& codec) {
    // An unnamed type is written in place wherever it is used. A named one is built on its first
    // use, and every use of it returns only a "$ref".
    std::string_view name = name_of(codec);
    if (name.empty()) return body(codec);
    if (!named_.contains(name)) {
      named_.emplace(name, nullptr);  // holds the place, and stops a type that holds itself
      Value schema = body(codec);
      // Looked up again by name, since building the body may have added other names and moved the
      // members.
      named_[name] = std::move(schema);
    }
    Object reference;
    reference.emplace("$ref", std::format("{}{}", prefix_, name));
    return reference;
  }

  Value body(const Codec& codec) {
    switch (codec.kind) {
      case Kind::boolean: return typed("boolean");
      case Kind::integer: {
        auto& info = *static_cast<const IntegerInfo*>(codec.info);
        // A name ending in 64 gives int64 and any other gives int32, so narrower integers are also
        // described as int32.
        bool wide = info.name.ends_with("64");
        Object schema = typed("integer");
        schema.emplace("format", wide ? "int64" : "int32");
        if (!info.is_signed) schema.emplace("minimum", 0);
        return schema;
      }
      case Kind::number: {
        Object schema = typed("number");
        schema.emplace("format", static_cast<const NumberInfo*>(codec.info)->name == "f32"
                                     ? "float"
                                     : "double");
        return schema;
      }
      case Kind::string: return typed("string");
      // An empty schema accepts any JSON value.
      case Kind::value: return Object();
      case Kind::optional:
      // This only admits null. Whether the key may be left out is told by the "required" list of
      // the record that holds the field.
      case Kind::patch: return nullable(use(*static_cast<const OptionalInfo*>(codec.info)->inner));
      case Kind::sequence: {
        Object schema = typed("array");
        schema.emplace("items", use(*static_cast<const SequenceInfo*>(codec.info)->inner));
        return schema;
      }
      case Kind::map: {
        Object schema = typed("object");
        schema.emplace("additionalProperties",
                       use(*static_cast<const MapInfo*>(codec.info)->inner));
        return schema;
      }
      case Kind::record: return record(*static_cast<const RecordInfo*>(codec.info), {}, {});
      case Kind::enumeration: {
        auto& info = *static_cast<const EnumInfo*>(codec.info);
        Object schema = typed("string");
        Array names;
        for (std::size_t i = 0; i < info.count; ++i) names.emplace_back(info.entries[i].name);
        schema.emplace("enum", std::move(names));
        if (!info.description.empty()) schema.emplace("description", info.description);
        return schema;
      }
      case Kind::tagged: return tagged(*static_cast<const TaggedInfo*>(codec.info));
    }
    return Object();
  }

 private:
  // Empty for the kinds that carry no name, which makes use write them in place.
  static std::string_view name_of(const Codec& codec) {
    switch (codec.kind) {
      case Kind::record: return static_cast<const RecordInfo*>(codec.info)->name;
      case Kind::enumeration: return static_cast<const EnumInfo*>(codec.info)->name;
      case Kind::tagged: return static_cast<const TaggedInfo*>(codec.info)->name;
      default: return {};
    }
  }

  static Object typed(std::string_view type) {
    Object schema;
    schema.emplace("type", type);
    return schema;
  }

  static Value nullable(Value schema) {
    // {"type":"string"} becomes {"type":["string","null"]}, while a "$ref" or an enum becomes an
    // "anyOf". An enum cannot take the short way, because its list of names would still refuse
    // null.
    Object& object = schema.as_object();
    // A typed schema takes null into its type list; any other is joined with the null schema.
    if (auto* type = object.if_contains("type"); type && !object.contains("enum")) {
      // A type that is already a list came from a nullable inner type and holds null, so it stays
      // as it is.
      if (type->is_string()) *type = Array{type->get_string(), "null"};
      return schema;
    }
    Object either;
    either.emplace("anyOf", Array{std::move(schema), typed("null")});
    return either;
  }

  // An object schema of the record's fields; a tag, when given, is a property of its own and is
  // required first.
  Value record(const RecordInfo& info, std::string_view tag_key, std::string_view tag) {
    Object properties;
    Array required;
    if (!tag_key.empty()) required.emplace_back(tag_key);
    // There is no object to describe, so null is passed and only the field descriptions of the
    // leaves are read, never their members.
    for (const Leaf& leaf : leaves_of(info, nullptr)) {
      Value property = use(*leaf.field->codec);
      if (!leaf.field->description.empty()) {
        // emplace leaves an existing key alone, so the description of an enum written in place
        // wins over the field's own.
        property.as_object().emplace("description", leaf.field->description);
      }
      properties.emplace(leaf.field->name, std::move(property));
      if (!(leaf.field->flags & defaulted)) required.emplace_back(leaf.field->name);
    }
    if (!tag_key.empty()) {
      Object constant = typed("string");
      constant.emplace("const", tag);
      properties.emplace(tag_key, std::move(constant));
    }
    Object schema = typed("object");
    if (!info.description.empty()) schema.emplace("description", info.description);
    schema.emplace("properties", std::move(properties));
    if (!required.empty()) schema.emplace("required", std::move(required));
    return schema;
  }

  // Gives one "oneOf" branch per alternative. With a tag key, a record's fields stand beside the
  // tag; without one, a record of no fields is the bare tag as a string, and anything else is an
  // object whose single key is the tag, as in {"b":5} for an integer tagged "b".
  Value tagged(const TaggedInfo& info) {
    Array branches;
    for (std::size_t i = 0; i < info.count; ++i) {
      const AlternativeInfo& alternative = info.alternatives[i];
      auto* fields = alternative.codec->kind == Kind::record
                         ? static_cast<const RecordInfo*>(alternative.codec->info)
                         : nullptr;
      if (!info.tag_key.empty() && fields) {
        branches.push_back(record(*fields, info.tag_key, alternative.tag));
      } else if (fields && fields->count == 0) {
        Object constant = typed("string");
        constant.emplace("const", alternative.tag);
        branches.push_back(std::move(constant));
      } else {
        Object properties;
        // A record is written out inside its branch even when it has a name; other kinds go
        // through use and may become a reference.
        properties.emplace(alternative.tag,
                           fields ? body(*alternative.codec) : use(*alternative.codec));
        Object branch = typed("object");
        branch.emplace("properties", std::move(properties));
        branch.emplace("required", Array{Value(alternative.tag)});
        branches.push_back(std::move(branch));
      }
    }
    Object schema;
    schema.emplace("oneOf", std::move(branches));
    return schema;
  }

  // A view, so the caller's prefix must outlive the writer.
  std::string_view prefix_;
  Object& named_;
};

}  // namespace

Value schema_of(const Codec& codec) {
  Object definitions;
  // body rather than use, so that the root stands at the top instead of being a reference. A named
  // root that holds itself also enters the definitions when the inner use is reached, and then
  // appears in both places.
  Value schema = SchemaWriter("#/$defs/", definitions).body(codec);
  if (!definitions.empty() && schema.is_object()) {
    schema.as_object().emplace("$defs", std::move(definitions));
  }
  return schema;
}

}  // namespace platform::json::detail

namespace platform::json {

Schemas::Schemas(std::string ref_prefix) : prefix_(std::move(ref_prefix)) {}

Value Schemas::use(const detail::Codec& codec) {
  // The writer lives for this call only, but the names it adds stay in named_, so a named type met
  // in an earlier call is not built again.
  return detail::SchemaWriter(prefix_, named_).use(codec);
}

}  // namespace platform::json
