#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"

// Rows of list inputs: their keys, their canonical form, and the wire form in which a row reaches
// the host. Pure functions; any thread may call them.
namespace ravu::ui {

using TemplateGroup = std::vector<NodeDescriptor>;

// Where the host builds a list node's new rows from when the application replaces its list: the
// rows it shows (the rule); none, the rows it shows set aside, in place of any it held aside
// before (a long list that a search stands in for); or the rows it held aside, put back, the
// rows it shows dropped (the search left). Either way the host ends with the new rows; only
// what differs from the rows it builds them from is sent. Only a node of kind "list" holds rows
// aside; for any other the rule holds.
enum class ListBase { shown, aside, back };

// The row's key: its member `key_field` when that is a string.
std::optional<std::string_view> row_key(const platform::json::Value& row,
                                        std::string_view key_field);

// The rows of a list value under one binding: objects with a string key, the first of each key,
// nested lists in canonical form too. Whatever is dropped is logged against `input`.
platform::json::Array canonical_rows(std::string_view input, platform::json::Value value,
                                     std::string_view key_field,
                                     const std::vector<FieldDescriptor>& fields);

// The canonical form of a value for an input: unchanged without list bindings, else rows that
// satisfy every binding.
platform::json::Value canonical_input(const InputDescriptor& input, platform::json::Value value);

// The row's fields in wire form, nested rows with their own derived members.
platform::json::Object wire_row_for_templates(const std::vector<FieldDescriptor>& fields,
                                              const platform::json::Value& row,
                                              const std::vector<const TemplateGroup*>& groups);

// Appends the members that the template computes from the row: entries ("<node>:<property>")
// and HTML documents ("<node>:document").
void row_derived(const TemplateGroup& group, const platform::json::Value& row,
                 platform::json::Object& target);

// The full wire form of a row under a binding and its template: fields, then derived members.
platform::json::Object wire_row(const ListBinding& binding, const TemplateGroup& templates,
                                const platform::json::Value& row);

// One entry object {"key", "label", opt "group", opt "checked"} from an element.
platform::json::Object entries_value(std::string_view key, std::string_view label,
                                     const std::optional<std::string>& group,
                                     const std::optional<std::string>& checked,
                                     const platform::json::Value& element);

}  // namespace ravu::ui
