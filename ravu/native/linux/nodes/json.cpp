#include "ravu/native/linux/nodes/json.hpp"

#include <bit>
#include <cmath>

#include <glib.h>

#include "ravu/native/linux/bridge/json_escape.hpp"

namespace ravu::native::nodes {

const json::Value* member(const json::Object& object, std::string_view name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &found->value();
}

const json::Value* member(const json::Value& object, std::string_view name) {
  const auto* fields = object.if_object();
  return fields == nullptr ? nullptr : member(*fields, name);
}

std::optional<std::string_view> get_string(const json::Object& object, std::string_view name) {
  const auto* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_string());
}

bool get_bool(const json::Object& object, std::string_view name, bool fallback) {
  const auto* value = member(object, name);
  return value != nullptr && value->is_bool() ? value->get_bool() : fallback;
}

double get_number(const json::Object& object, std::string_view name, double fallback) {
  const auto* value = member(object, name);
  return value == nullptr ? fallback : number_of(*value).value_or(fallback);
}

std::optional<double> number_of(const json::Value& value) {
  if (value.is_double()) return value.get_double();
  if (value.is_int64()) return static_cast<double>(value.get_int64());
  if (value.is_uint64()) return static_cast<double>(value.get_uint64());
  return std::nullopt;
}

namespace {

std::optional<std::uint64_t> whole_up_to(const json::Value* value, std::uint64_t limit) {
  if (value == nullptr) return std::nullopt;
  if (value->is_int64()) {
    auto n = value->get_int64();
    if (n < 0 || static_cast<std::uint64_t>(n) > limit) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (value->is_uint64()) {
    auto n = value->get_uint64();
    return n > limit ? std::nullopt : std::optional(n);
  }
  if (value->is_double()) {
    auto n = value->get_double();
    if (!std::isfinite(n) || n < 0 || n != std::floor(n) || n > static_cast<double>(limit)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> as_u32(const json::Value* value) {
  auto n = whole_up_to(value, 4'294'967'295u);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<std::uint64_t> as_whole(const json::Value* value) {
  return whole_up_to(value, 9'007'199'254'740'991u);
}

void set_prop(json::Object& props, std::string_view name, const json::Value& value) {
  if (auto found = props.find(name); found != props.end()) {
    found->value() = value;
  } else {
    props.emplace(name, value);
  }
}

bool same(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) {
    if (a.kind() != b.kind()) {
      auto x = *number_of(a), y = *number_of(b);
      return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }
    if (a.is_double()) {
      return std::bit_cast<std::uint64_t>(a.get_double()) ==
             std::bit_cast<std::uint64_t>(b.get_double());
    }
    return a == b;
  }
  if (a.kind() != b.kind()) return false;
  if (const auto* x = a.if_array()) {
    const auto& y = b.get_array();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (!same((*x)[i], y[i])) return false;
    }
    return true;
  }
  if (const auto* x = a.if_object()) {
    const auto& y = b.get_object();
    if (x->size() != y.size()) return false;
    auto other = y.begin();
    for (const auto& field : *x) {
      if (field.key() != other->key() || !same(field.value(), other->value())) return false;
      ++other;
    }
    return true;
  }
  return a == b;
}

std::string quoted_json(std::string_view text) { return "\"" + escape_json(text) + "\""; }

std::string number_text(double number) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_dtostr(buffer, sizeof buffer, number);
}

}  // namespace ravu::native::nodes
