#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "ravu/core/config/bundle.hpp"
#include "ravu/core/config/error.hpp"
#include "ravu/core/config/sections.hpp"
#include "ravu/core/config/window.hpp"

// The application configuration: one JSON document that the application embeds and hands over at
// start-up. Parsing is a pure function of its input; any thread may parse at any time.
namespace ravu::config {

// The version an application has when its configuration names none.
std::string_view default_version();

// The whole parsed configuration. It is read from an object by key or from an array by position
// in field order; only `productName` and `identifier` are required.
struct AppConfig {
  std::string product_name;
  // The reverse-DNS identifier of the application.
  std::string identifier;
  LinuxConfig linux_section;
  std::string version{default_version()};
  BuildConfig build;
  BundleConfig bundle;
  std::vector<SidecarEntry> sidecar;
  AppSection app;
  PluginConfig plugins;

  // Parses and validates a configuration document. Failures are errors of kind ConfigError; a
  // reading failure names no place in the document.
  static Result<AppConfig> parse(std::string_view text);
  // The same, with an override document merged over the first before anything is read; an absent
  // or empty override is ignored.
  static Result<AppConfig> parse_with_override(std::string_view text,
                                               std::optional<std::string_view> override_text);

  friend bool operator==(const AppConfig&, const AppConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("productName", &AppConfig::product_name),
                   json::field("identifier", &AppConfig::identifier),
                   json::field("linux", &AppConfig::linux_section).defaulted(),
                   json::field("version", &AppConfig::version).defaulted(),
                   json::field("build", &AppConfig::build).defaulted(),
                   json::field("bundle", &AppConfig::bundle).defaulted(),
                   json::field("sidecar", &AppConfig::sidecar).defaulted(),
                   json::field("app", &AppConfig::app).defaulted(),
                   json::field("plugins", &AppConfig::plugins).defaulted())
          .named("AppConfig");
};

// The document text, with the override (when present and not empty) deep-merged over it. Syntax
// errors are of kind ConfigError::json.
Result<json::Value> merge(std::string_view text, std::optional<std::string_view> override_text);

// Merges the patch into the base: objects key by key (new keys go at the end), anything else
// replaces the base whole, null included.
void deep_merge(json::Value& base, json::Value patch);

// Succeeds for an id of at most 255 bytes made of two or more dot-separated segments, each an
// ASCII letter or "_" followed by ASCII letters, digits and "_".
Result<void> validate_linux_application_id(std::string_view id);

// Checks the window entries in order: a native view keeps the default URL; a tray window has a
// non-empty view, a positive size, is created at start-up and has no parent; at most one entry
// is a tray window.
Result<void> validate_window_configs(std::span<const WindowConfig> windows);

}  // namespace ravu::config
