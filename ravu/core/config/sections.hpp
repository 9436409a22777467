#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "ravu/core/config/window.hpp"

// The application, security, plug-in and Linux sections of the application configuration. Each
// has a section default: every key may be left out, and a default-constructed record holds the
// values that left-out keys take. Plain values; any thread may use them.
namespace ravu::config {

// The `security` section of `app`: what the run routine takes for its pages' policy, developer
// tools and isolation frame, and settings that are only kept.
struct SecurityConfig {
  bool devtools_enabled = false;
  std::optional<std::string> csp;
  // The policy used in place of `csp` while pages come from a development server.
  std::optional<std::string> dev_csp;
  bool dangerous_disable_asset_csp_modification = false;
  bool freeze_prototype = false;
  bool isolation = false;
  std::vector<std::string> allow_navigation;
  std::vector<std::string> dangerous_remote_domain_ipc_access;

  friend bool operator==(const SecurityConfig&, const SecurityConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("devtoolsEnabled", &SecurityConfig::devtools_enabled).defaulted(),
                   json::field("csp", &SecurityConfig::csp).defaulted(),
                   json::field("devCsp", &SecurityConfig::dev_csp).defaulted(),
                   json::field("dangerousDisableAssetCspModification",
                               &SecurityConfig::dangerous_disable_asset_csp_modification)
                       .defaulted(),
                   json::field("freezePrototype", &SecurityConfig::freeze_prototype).defaulted(),
                   json::field("isolation", &SecurityConfig::isolation).defaulted(),
                   json::field("allowNavigation", &SecurityConfig::allow_navigation).defaulted(),
                   json::field("dangerousRemoteDomainIpcAccess",
                               &SecurityConfig::dangerous_remote_domain_ipc_access)
                       .defaulted())
          .named("SecurityConfig");
};

// The `app` section. Left out, `windows` is one entry at the window defaults; given as an empty
// list it is empty.
struct AppSection {
  std::vector<WindowConfig> windows{WindowConfig{}};
  bool keep_alive_when_all_windows_closed = false;
  SecurityConfig security;

  friend bool operator==(const AppSection&, const AppSection&) = default;

  static constexpr auto fields =
      json::fields(json::field("windows", &AppSection::windows).defaulted(),
                   json::field("keepAliveWhenAllWindowsClosed",
                               &AppSection::keep_alive_when_all_windows_closed)
                       .defaulted(),
                   json::field("security", &AppSection::security).defaulted())
          .named("AppSection");
};

// The crash-reporting plug-in's settings.
struct CrashConfig {
  // The origin of the crash-report ingestion service.
  std::optional<std::string> endpoint;
  // The bearer key presented to that service.
  std::optional<std::string> ingest_key;
  // The release channel that crash reports name.
  std::optional<std::string> channel;

  friend bool operator==(const CrashConfig&, const CrashConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("endpoint", &CrashConfig::endpoint).defaulted(),
                   json::field("ingestKey", &CrashConfig::ingest_key).defaulted(),
                   json::field("channel", &CrashConfig::channel).defaulted())
          .named("CrashConfig");
};

// The updater plug-in's settings; read and kept only.
struct UpdaterConfig {
  std::optional<std::string> public_key;

  friend bool operator==(const UpdaterConfig&, const UpdaterConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("publicKey", &UpdaterConfig::public_key).defaulted())
          .named("UpdaterConfig");
};

// The `plugins` section; keys of other plug-ins are skipped.
struct PluginConfig {
  UpdaterConfig updater;
  CrashConfig crash;

  friend bool operator==(const PluginConfig&, const PluginConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("updater", &PluginConfig::updater).defaulted(),
                   json::field("crash", &PluginConfig::crash).defaulted())
          .named("PluginConfig");
};

// The `linux` section. Parsing replaces the default id with the application's identifier unless
// the document gives one.
struct LinuxConfig {
  std::string application_id = "com.example.app";

  friend bool operator==(const LinuxConfig&, const LinuxConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("applicationId", &LinuxConfig::application_id).defaulted())
          .named("LinuxConfig");
};

}  // namespace ravu::config
