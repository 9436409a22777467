/*
 * Turns list data into the row objects that node templates are filled from. Canonicalising comes
 * first: it drops rows without a string key and repeated keys, at each described nesting level.
 * The wire functions then copy the described fields of a row, turn nested lists into key and row
 * pairs, and add derived values under names built from the node id. Copying and deriving both read
 * the source row and write to a separate object.
 */
#include "ravu/core/ui/rows.hpp"

#include <format>
#include <unordered_set>

#include "platform/src/log.hpp"
#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace json = platform::json;
namespace log = platform::log;

namespace {

constexpr std::string_view kTarget = "ravu::ui";

// Lookups return references, so a missing field needs an object that outlives the call; this
// shared null is it.
const json::Value kNull;

const json::Value& member(const json::Value& row, std::string_view name) {
  auto* object = row.if_object();
  if (object == nullptr) return kNull;
  auto found = object->find(name);
  return found == object->end() ? kNull : found->value();
}

}  // namespace

// The view points into `row` and is valid only while that row is neither changed nor moved from.
std::optional<std::string_view> row_key(const json::Value& row, std::string_view key_field) {
  auto* key = member(row, key_field).if_string();
  if (key == nullptr) return std::nullopt;
  return std::string_view(*key);
}

// Order is kept and the first row of a key wins: keys a, b, a give a, b. `seen` belongs to one
// call, so the same key may appear in the nested lists of two different rows.
json::Array canonical_rows(std::string_view input, json::Value value, std::string_view key_field,
                           const std::vector<FieldDescriptor>& fields) {
  auto* elements = value.if_array();
  if (elements == nullptr) {
    log::error(kTarget, "native list input is not an array", {{"input", input}});
    return {};
  }
  json::Array out;
  out.reserve(elements->size());
  std::unordered_set<std::string> seen;
  for (auto& element : *elements) {
    auto key = element.is_object() ? row_key(element, key_field) : std::nullopt;
    if (!key) {
      log::error(kTarget, "native list row has no string key",
                 {{"input", input}, {"key", key_field}});
      continue;
    }
    if (!seen.emplace(*key).second) {
      log::error(kTarget, "duplicate native list row key; keeping first row",
                 {{"input", input}, {"key", *key}});
      continue;
    }
    auto& row = element.as_object();
    for (const auto& field : fields) {
      if (!field.list) continue;
      auto nested = row.find(field.name);
      if (nested == row.end()) continue;
      // A nested value that is present but not an array, null included, is logged and becomes an
      // empty list; an absent field stays absent.
      nested->value() =
          canonical_rows(input, std::move(nested->value()), field.list->key, field.list->fields);
    }
    // The move comes last because `key` views text inside the element and the nested lists are
    // rewritten in place.
    out.push_back(std::move(element));
  }
  return out;
}

json::Value canonical_input(const InputDescriptor& input, json::Value value) {
  // Each binding works on the result of the one before, and an input without bindings passes
  // through unchanged.
  for (const auto& binding : input.lists) {
    value = canonical_rows(input.name, std::move(value), binding.key, binding.fields);
  }
  return value;
}

namespace {

// Each row becomes an object with "key" and "row". Derived values are computed here from the
// nested row itself, since `row_derived` on the outer row does not descend into list-like nodes.
json::Array wire_nested(const ListBinding& nested, const json::Array& rows,
                        const std::vector<const TemplateGroup*>& groups) {
  json::Array out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    json::Object entry;
    auto key = row_key(row, nested.key);
    entry["key"] = key ? json::Value(*key) : json::Value();
    auto wire = wire_row_for_templates(nested.fields, row, groups);
    for (const auto* group : groups) row_derived(*group, row, wire);
    entry["row"] = std::move(wire);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

json::Object wire_row_for_templates(const std::vector<FieldDescriptor>& fields,
                                    const json::Value& row,
                                    const std::vector<const TemplateGroup*>& groups) {
  json::Object out;
  out.reserve(fields.size());
  // A row made from a record holds its fields in the order they are described, so each is looked
  // for first where the one before it was found.
  const auto* object = row.if_object();
  // The cursor moves only on a match. With fields a, b, c and a row holding a and c, a matches at
  // 0, b misses at 1 and falls back to the lookup by name, which gives null, and c still matches
  // at 1. An unexpected order therefore costs time but not correctness.
  std::size_t next = 0;
  auto field_value = [&](std::string_view name) -> const json::Value& {
    if (object != nullptr && next < object->size()) {
      const auto& at = object->begin()[next];
      if (at.key() == name) {
        ++next;
        return at.value();
      }
    }
    return member(row, name);
  };
  for (const auto& field : fields) {
    const auto& value = field_value(field.name);
    // A list field whose value is not an array is copied as it is, and a missing field is written
    // as null, so each described field appears in the result.
    if (field.list && value.is_array()) {
      std::vector<const TemplateGroup*> nested;
      for (const auto* group : groups) collect_nested_templates(*group, field.name, nested);
      out[field.name] = wire_nested(*field.list, value.as_array(), nested);
    } else {
      out[field.name] = value;
    }
  }
  return out;
}

// "group" and "checked" are left out when no field is named for them, but are null when the named
// field is missing from the element.
json::Object entries_value(std::string_view key, std::string_view label,
                           const std::optional<std::string>& group,
                           const std::optional<std::string>& checked, const json::Value& element) {
  json::Object entry;
  entry["key"] = member(element, key);
  entry["label"] = member(element, label);
  if (group) entry["group"] = member(element, *group);
  if (checked) entry["checked"] = member(element, *checked);
  return entry;
}

namespace {

// Row entries for property "options" of node "n4" are stored as "n4:options", as an empty list if
// the field holds no array. A document goes to "n4:document", and only when its html comes from a
// row field.
void derive_property(const NodeDescriptor& node, const PropertyDescriptor& property,
                     const json::Value& row, json::Object& target) {
  if (auto* entries = std::get_if<property::RowEntries>(&property.value)) {
    json::Array list;
    if (auto* items = member(row, entries->field).if_array()) {
      for (const auto& element : *items) {
        list.push_back(
            entries_value(entries->key, entries->label, entries->group, entries->checked, element));
      }
    }
    target[std::format("{}:{}", node.node, property.name)] = std::move(list);
  } else if (auto* document = std::get_if<property::HtmlDocument>(&property.value)) {
    auto* body_field = std::get_if<property::Field>(&document->html);
    if (body_field == nullptr) return;
    auto* body = member(row, body_field->name).if_string();
    bool remote = false;
    if (document->remote) {
      if (auto* remote_field = std::get_if<property::Field>(&*document->remote)) {
        auto& flag = member(row, remote_field->name);
        // Only a boolean true turns this on; a string "true" or the number 1 leaves it off.
        remote = flag.is_bool() && flag.get_bool();
      }
    }
    target[std::format("{}:document", node.node)] =
        html_document(body ? std::string_view(*body) : std::string_view(), remote);
  }
}

}  // namespace

void row_derived(const TemplateGroup& group, const json::Value& row, json::Object& target) {
  for (const auto& node : group) {
    for (const auto& property : node.props) derive_property(node, property, row, target);
    // Templates below a list-like node belong to that list's own rows, so deriving them from this
    // row would read the wrong fields. Templates of other nodes share this row and are followed.
    if (!ui_nodes::list_like(node.kind)) row_derived(node.templates, row, target);
  }
}

json::Object wire_row(const ListBinding& binding, const TemplateGroup& templates,
                      const json::Value& row) {
  std::vector<const TemplateGroup*> groups{&templates};
  auto wire = wire_row_for_templates(binding.fields, row, groups);
  // Derived values go in after the fields, so on a name clash the derived value replaces the
  // field.
  row_derived(templates, row, wire);
  return wire;
}

}  // namespace ravu::ui
