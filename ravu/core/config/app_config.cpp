/*
 * Turns configuration text into a checked AppConfig. The text is parsed and an optional override
 * merged in; removed fields are then refused, and the document is rewritten into shapes the record
 * reader accepts. After reading, the reader's failures are mapped back to configuration messages
 * and defaults are corrected, and the id and window rules are checked last. The first failing step
 * ends the work with its error.
 */
#include "ravu/core/config/app_config.hpp"

#include <format>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "platform/src/json/value.hpp"

namespace ravu::config {
namespace {

// A value inside the document with the path that the record reader reports for it.
struct Place {
  // Points into the document, so it holds only while the array or object around it is not resized
  // or replaced.
  json::Value* value;
  std::string path;
};

// The member of a record written as an object (by key) or as an array (by position).
std::optional<Place> member(const Place& record, std::string_view key, std::size_t position) {
  if (record.value->is_object()) {
    json::Value* found = record.value->get_object().if_contains(key);
    if (!found) return std::nullopt;
    // The path must be spelled as the reader spells it, since read compares the two as text. A
    // bundle given by key and its resources by position yield "bundle[4]"; at an array root the
    // path starts with "[5]".
    return Place{found,
                 record.path.empty() ? std::string(key) : std::format("{}.{}", record.path, key)};
  }
  if (record.value->is_array()) {
    json::Array& array = record.value->get_array();
    // A short array simply lacks its later members, just as an object may lack a key.
    if (position >= array.size()) return std::nullopt;
    return Place{&array[position], std::format("{}[{}]", record.path, position)};
  }
  return std::nullopt;
}

// A place where the record reader's failure stands for a rule of this configuration, and the
// message of that rule.
struct Rule {
  std::string path;
  std::string message;
};

// What the field lists alone cannot say: a resource may be a bare source path; a positional
// nested-signing entry needs all four elements; a `windows` list given in the document replaces
// the default window. `prepare` rewrites the document into shapes the record reader reads, with
// every broken entry made to fail where it stands, so the first failure in document order is
// still the one reported.
struct Prepared {
  std::vector<Rule> rules;
  std::optional<std::size_t> given_windows;
};

// Positions for records written as arrays. They must follow the field order the record reader
// uses, or prepare would rewrite the wrong element.
constexpr std::size_t bundle_position = 5, app_position = 7;
constexpr std::size_t resources_position = 4, nested_signing_position = 10;
constexpr std::size_t nested_signing_fields = 4;

bool is_resource_entry(const json::Value& value) {
  if (!value.is_object()) return false;
  const json::Object& object = value.get_object();
  const json::Value* src = object.if_contains("src");
  const json::Value* dest = object.if_contains("dest");
  // A null "dest" counts as absent. Other keys are not looked at here.
  return src && src->is_string() && (!dest || dest->is_string() || dest->is_null());
}

void prepare_resources(const Place& resources, Prepared& prepared) {
  // Anything but a list is left for the reader to judge.
  if (!resources.value->is_array()) return;
  json::Array& list = resources.value->get_array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    json::Value& element = list[i];
    if (element.is_string()) {
      // The bare path "a.txt" becomes {"src": "a.txt"}.
      element = json::Object{{"src", element.get_string()}};
    } else if (!is_resource_entry(element)) {
      // Null makes the reader fail at exactly this element, whose path the rule below records. An
      // error earlier in the document is still met first.
      element = nullptr;
      prepared.rules.push_back({std::format("{}[{}]", resources.path, i),
                                "data did not match any variant of untagged enum Resource"});
    }
  }
}

void prepare_nested_signing(const Place& entries, Prepared& prepared) {
  if (!entries.value->is_array()) return;
  json::Array& list = entries.value->get_array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Only short positional entries are touched; objects and entries with four or more elements go
    // to the reader as they are.
    if (!list[i].is_array() || list[i].get_array().size() >= nested_signing_fields) continue;
    json::Array& entry = list[i].get_array();
    // Taken before the push, as it is both the index of the added element and the length to
    // report. The first entry ["a", "b"] gets its extra element at "[0][2]", and the message says
    // length 2.
    std::size_t given = entry.size();
    // An element that no field accepts, read only after the given ones.
    entry.push_back(true);
    prepared.rules.push_back(
        {std::format("{}[{}][{}]", entries.path, i, given),
         std::format("invalid length {}, expected struct NestedSigning with {} elements", given,
                     nested_signing_fields)});
  }
}

// Must run before read, which needs both the rewritten document and the rules. Missing sections
// are skipped without an error.
Prepared prepare(json::Value& document) {
  Prepared prepared;
  Place root{&document, ""};
  if (auto bundle = member(root, "bundle", bundle_position)) {
    if (auto resources = member(*bundle, "resources", resources_position)) {
      prepare_resources(*resources, prepared);
    }
    if (auto entries = member(*bundle, "nestedSigning", nested_signing_position)) {
      prepare_nested_signing(*entries, prepared);
    }
  }
  if (auto app = member(root, "app", app_position)) {
    if (auto windows = member(*app, "windows", 0); windows && windows->value->is_array()) {
      // The count is taken from the document because the list that comes back from the reader no
      // longer shows which windows were given. An empty list records 0, which differs from no list
      // at all.
      prepared.given_windows = windows->value->get_array().size();
    }
  }
  return prepared;
}

Result<AppConfig> read(const json::Value& document, const Prepared& prepared) {
  std::string failed_path;
  auto config = json::from_value<AppConfig>(document, {.failed_path = &failed_path});
  if (!config) {
    // A failure at a path that prepare recorded gets the rule's message; any other keeps the
    // reader's own error.
    for (const Rule& rule : prepared.rules) {
      if (rule.path == failed_path) return fail(config_error(ConfigError::json, rule.message));
    }
    return fail(json_error(config.error()));
  }
  // The reader adds the given entries to the default one.
  auto& windows = config->app.windows;
  // Two given windows come back as three, and the default at the front goes. An empty list comes
  // back as one and ends up with none. Without a list the default stays.
  if (prepared.given_windows && windows.size() == *prepared.given_windows + 1) {
    windows.erase(windows.begin());
  }
  return config;
}

Result<void> refuse_removed_fields(const json::Value& document) {
  if (!document.is_object()) return {};
  const json::Object& top = document.get_object();
  // The key's presence is enough, even with a null value.
  if (top.contains("ipc")) return fail(config_error(ConfigError::removed_field, "ipc"));
  const json::Value* app = top.if_contains("app");
  if (app && app->is_object() && app->get_object().contains("ipc")) {
    return fail(config_error(ConfigError::removed_field, "app.ipc"));
  }
  return {};
}

// Has to be asked of the document: once read, an id left at its default looks the same as one that
// was given.
bool gives_linux_application_id(const json::Value& document) {
  if (!document.is_object()) return false;
  const json::Value* linux_section = document.get_object().if_contains("linux");
  return linux_section && linux_section->is_object() &&
         linux_section->get_object().contains("applicationId");
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool valid_segment(std::string_view segment) {
  // Empty segments are refused here, which rules out a leading, trailing or doubled dot in an id.
  if (segment.empty() || !(is_ascii_letter(segment[0]) || segment[0] == '_')) return false;
  for (char c : segment.substr(1)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  }
  return true;
}

Result<json::Value> parse_document(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(json_error(value.error()));
  return std::move(*value);
}

}  // namespace

std::string_view default_version() { return "0.1.0"; }

// Merges objects key by key and lets the patch replace everything else: {"app":{"x":1,"y":2}} with
// {"app":{"y":3}} gives {"app":{"x":1,"y":3}}. Arrays are replaced whole, not joined, and a null
// in the patch is stored as null rather than removing the key.
void deep_merge(json::Value& base, json::Value patch) {
  if (!base.is_object() || !patch.is_object()) {
    base = std::move(patch);
    return;
  }
  json::Object& into = base.get_object();
  for (auto& entry : patch.get_object()) {
    if (json::Value* existing = into.if_contains(entry.key())) {
      // Recursion changes the existing value in place, so keys the patch does not name survive at
      // every depth.
      deep_merge(*existing, std::move(entry.value()));
    } else {
      into.emplace(entry.key(), std::move(entry.value()));
    }
  }
}

Result<json::Value> merge(std::string_view text, std::optional<std::string_view> override_text) {
  json::Value document = TRY(parse_document(text));
  // An empty override counts as none; it would not parse as JSON.
  if (override_text && !override_text->empty()) {
    deep_merge(document, TRY(parse_document(*override_text)));
  }
  return document;
}

Result<AppConfig> AppConfig::parse(std::string_view text) {
  return parse_with_override(text, std::nullopt);
}

Result<AppConfig> AppConfig::parse_with_override(std::string_view text,
                                                 std::optional<std::string_view> override_text) {
  json::Value document = TRY(merge(text, override_text));
  // Runs on the merged document, so a removed field is caught from either text, and before the
  // reader can fail on something else.
  TRY(refuse_removed_fields(document));
  bool gives_id = gives_linux_application_id(document);
  Prepared prepared = prepare(document);
  AppConfig config = TRY(read(document, prepared));
  // The identifier stands in for a missing id and then faces the same check, so an identifier such
  // as "demo", without a dot, is refused as a Linux application id.
  if (!gives_id) config.linux_section.application_id = config.identifier;
  TRY(validate_linux_application_id(config.linux_section.application_id));
  TRY(validate_window_configs(config.app.windows));
  return config;
}

// Accepts at most 255 characters in two or more dot-separated segments of ASCII letters, digits
// and underscores, none starting with a digit.
Result<void> validate_linux_application_id(std::string_view id) {
  auto refuse = [&] { return fail(config_error(ConfigError::invalid_linux_application_id, id)); };
  if (id.size() > 255 || id.find('.') == std::string_view::npos) return refuse();
  for (std::size_t start = 0;;) {
    std::size_t dot = id.find('.', start);
    // For "org.demo" the first pass checks "org" and moves start to 4; the second finds no dot, so
    // substr runs to the end and checks "demo".
    if (!valid_segment(id.substr(start, dot - start))) return refuse();
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

Result<void> validate_window_configs(std::span<const WindowConfig> windows) {
  std::size_t tray_windows = 0;
  for (const WindowConfig& window : windows) {
    // A window with a view may carry no url but "index.html"; any other would name a second
    // content.
    if (window.view && window.url != "index.html") {
      return fail(config_error(ConfigError::conflicting_window_content, window.label));
    }
    if (window.tray_window) {
      // A tray window needs a non-empty view, a positive size, creation enabled and no parent.
      bool valid = window.view && !window.view->empty() && window.width > 0 && window.height > 0 &&
                   window.create && !window.parent;
      if (!valid) return fail(config_error(ConfigError::invalid_tray_window, window.label));
      ++tray_windows;
    }
  }
  // Checked after the loop, so a fault in a single window is reported before the count of tray
  // windows.
  if (tray_windows > 1) return fail(config_error(ConfigError::multiple_tray_windows));
  return {};
}

}  // namespace ravu::config
