/*
 * Turns the parts of nodes::design() into nullable pointers and reads them with functions that
 * accept null, so a chain of lookups needs one check at its end. The typed readers go through
 * member(), and a broken link comes out as null, none or the fallback.
 */
#include "ravu/native/linux/style/documents.hpp"

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::style {

namespace {

// Folds a JSON null into a null pointer. The result points into the argument, which must outlive
// it.
const json::Value* present(const json::Value& document) {
  return document.is_null() ? nullptr : &document;
}

}  // namespace

const json::Value* metrics_document() { return present(nodes::design().metrics); }
const json::Value* accent_document() { return present(nodes::design().accent); }
const json::Value* appearance_document() { return present(nodes::design().appearance); }

const json::Value* member(const json::Value* value, std::string_view name) {
  return value ? nodes::member(*value, name) : nullptr;
}

const json::Value* object_member(const json::Value* value, std::string_view name) {
  auto* found = member(value, name);
  return found && found->is_object() ? found : nullptr;
}

const json::Array* array_member(const json::Value* value, std::string_view name) {
  auto* found = member(value, name);
  return found ? found->if_array() : nullptr;
}

std::optional<double> number(const json::Value* value) {
  return value ? nodes::number_of(*value) : std::nullopt;
}

// With a fallback of 4, a null value, a missing member and a member holding text each give 4.
double number_or(const json::Value* value, std::string_view name, double fallback) {
  return number(member(value, name)).value_or(fallback);
}

// An empty string still counts as a value, not as none.
std::optional<std::string_view> string_member(const json::Value* value, std::string_view name) {
  auto* found = member(value, name);
  auto* text = found ? found->if_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return std::string_view(*text);
}

// The test is on the pointer, not the flag, so a stored false wins over a fallback of true.
bool bool_member(const json::Value* value, std::string_view name, bool fallback) {
  auto* found = member(value, name);
  auto* flag = found ? found->if_bool() : nullptr;
  return flag ? *flag : fallback;
}

double metrics_scale() { return number_or(metrics_document(), "scale", 1); }

}  // namespace ravu::native::style
