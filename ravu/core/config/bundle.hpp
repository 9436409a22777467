#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"

// The build, bundle and sidecar settings of the application configuration, and the macOS and
// disk-image records of the bundle section. The running program takes only the icon from them;
// the rest is read so that a malformed section fails the parse, and kept for the packaging tools.
// Plain values; any thread may use them.
namespace ravu::config {

// The `build` section; every key may be left out.
struct BuildConfig {
  std::optional<std::string> target;
  std::string frontend_dist = "../dist";
  std::optional<std::string> dev_url;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> after_build_command;
  std::optional<std::string> after_dev_command;

  friend bool operator==(const BuildConfig&, const BuildConfig&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("target", &BuildConfig::target).defaulted(),
          json::field("frontendDist", &BuildConfig::frontend_dist).defaulted(),
          json::field("devUrl", &BuildConfig::dev_url).defaulted(),
          json::field("beforeBuildCommand", &BuildConfig::before_build_command).defaulted(),
          json::field("beforeDevCommand", &BuildConfig::before_dev_command).defaulted(),
          json::field("afterBuildCommand", &BuildConfig::after_build_command).defaulted(),
          json::field("afterDevCommand", &BuildConfig::after_dev_command).defaulted())
          .named("BuildConfig");
};

// A desktop-entry action; every key is required.
struct LinuxDesktopAction {
  std::string id;
  std::string name;
  std::vector<std::string> args;

  friend bool operator==(const LinuxDesktopAction&, const LinuxDesktopAction&) = default;

  static constexpr auto fields = json::fields(json::field("id", &LinuxDesktopAction::id),
                                              json::field("name", &LinuxDesktopAction::name),
                                              json::field("args", &LinuxDesktopAction::args))
                                     .named("LinuxDesktopAction");
};

// A file to bundle: written as the source path alone, or as an object with `src` and an
// optional `dest`. The parse of the configuration reads both shapes; this field list reads the
// object shape.
struct BundleResource {
  std::string src;
  std::optional<std::string> dest;

  friend bool operator==(const BundleResource&, const BundleResource&) = default;

  static constexpr auto fields =
      json::fields(json::field("src", &BundleResource::src),
                   json::field("dest", &BundleResource::dest).defaulted())
          .named("variant Resource::Entry");
};

// The bundle's updater signing settings; both keys are required.
struct BundleUpdaterConfig {
  std::string private_key_path;
  std::string artifact_url;

  friend bool operator==(const BundleUpdaterConfig&, const BundleUpdaterConfig&) = default;

  static constexpr auto fields =
      json::fields(json::field("privateKeyPath", &BundleUpdaterConfig::private_key_path),
                   json::field("artifactUrl", &BundleUpdaterConfig::artifact_url))
          .named("BundleUpdaterConfig");
};

// A file copied into the macOS bundle; both keys are required.
struct BundleFile {
  std::string src;
  std::string dest;

  friend bool operator==(const BundleFile&, const BundleFile&) = default;

  static constexpr auto fields =
      json::fields(json::field("src", &BundleFile::src), json::field("dest", &BundleFile::dest))
          .named("BundleFile");
};

// A program shipped beside the application; both keys are required.
struct SidecarEntry {
  std::string name;
  std::string path;

  friend bool operator==(const SidecarEntry&, const SidecarEntry&) = default;

  static constexpr auto fields = json::fields(json::field("name", &SidecarEntry::name),
                                              json::field("path", &SidecarEntry::path))
                                     .named("SidecarEntry");
};

// The size of the disk image's window; both keys are required.
struct DmgSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const DmgSize&, const DmgSize&) = default;

  static constexpr auto fields =
      json::fields(json::field("width", &DmgSize::width), json::field("height", &DmgSize::height))
          .named("DmgSize");
};

// A position in the disk image's window; both keys are required.
struct DmgPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const DmgPoint&, const DmgPoint&) = default;

  static constexpr auto fields =
      json::fields(json::field("x", &DmgPoint::x), json::field("y", &DmgPoint::y))
          .named("DmgPoint");
};

// The disk image's layout; every key may be left out.
struct DmgConfig {
  std::optional<DmgSize> window_size;
  std::optional<DmgPoint> app_position;
  std::optional<DmgPoint> applications_position;
  std::optional<std::uint32_t> icon_size;
  std::optional<std::string> background;

  friend bool operator==(const DmgConfig&, const DmgConfig&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("windowSize", &DmgConfig::window_size).defaulted(),
          json::field("appPosition", &DmgConfig::app_position).defaulted(),
          json::field("applicationsPosition", &DmgConfig::applications_position).defaulted(),
          json::field("iconSize", &DmgConfig::icon_size).defaulted(),
          json::field("background", &DmgConfig::background).defaulted())
          .named("DmgConfig");
};

// Code signed inside the bundle. Only `path` is required in the object form; the positional form
// needs all four elements, which the parse of the configuration checks.
struct NestedSigning {
  std::string path;
  std::optional<std::string> entitlements;
  std::optional<std::string> identifier;
  std::optional<std::string> provisioning_profile;

  friend bool operator==(const NestedSigning&, const NestedSigning&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("path", &NestedSigning::path),
          json::field("entitlements", &NestedSigning::entitlements).defaulted(),
          json::field("identifier", &NestedSigning::identifier).defaulted(),
          json::field("provisioningProfile", &NestedSigning::provisioning_profile).defaulted())
          .named("NestedSigning");
};

// The macOS bundle's own settings; every key may be left out.
struct MacosBundleConfig {
  std::optional<std::string> build_number;
  std::optional<std::string> installer_identity;
  // Entries for the bundle's property list.
  std::map<std::string, json::Value> info_plist;
  std::vector<BundleFile> files;
  std::optional<std::string> before_sign_command;

  friend bool operator==(const MacosBundleConfig&, const MacosBundleConfig&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("buildNumber", &MacosBundleConfig::build_number).defaulted(),
          json::field("installerIdentity", &MacosBundleConfig::installer_identity).defaulted(),
          json::field("infoPlist", &MacosBundleConfig::info_plist).defaulted(),
          json::field("files", &MacosBundleConfig::files).defaulted(),
          json::field("beforeSignCommand", &MacosBundleConfig::before_sign_command).defaulted())
          .named("MacosBundleConfig");
};

// The `bundle` section; every key may be left out.
struct BundleConfig {
  // A single target name, not a list.
  std::optional<std::string> targets;
  // Icon file paths, relative to the application's resource directory.
  std::vector<std::string> icon;
  std::vector<std::string> url_schemes;
  std::vector<LinuxDesktopAction> linux_desktop_actions;
  std::vector<BundleResource> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> credits;
  std::optional<std::string> signing_identity;
  std::optional<std::string> entitlements;
  std::optional<std::string> provisioning_profile;
  std::vector<NestedSigning> nested_signing;
  std::optional<std::string> notary_profile;
  std::optional<BundleUpdaterConfig> updater;
  DmgConfig dmg;
  MacosBundleConfig macos;

  // The first icon whose file name ends in a three-letter "png" extension in any letter case, as
  // written in the configuration; none when no icon has one. It looks at the text alone.
  std::optional<std::string_view> png_icon() const;

  friend bool operator==(const BundleConfig&, const BundleConfig&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("targets", &BundleConfig::targets).defaulted(),
          json::field("icon", &BundleConfig::icon).defaulted(),
          json::field("urlSchemes", &BundleConfig::url_schemes).defaulted(),
          json::field("linuxDesktopActions", &BundleConfig::linux_desktop_actions).defaulted(),
          json::field("resources", &BundleConfig::resources).defaulted(),
          json::field("copyright", &BundleConfig::copyright).defaulted(),
          json::field("credits", &BundleConfig::credits).defaulted(),
          json::field("signingIdentity", &BundleConfig::signing_identity).defaulted(),
          json::field("entitlements", &BundleConfig::entitlements).defaulted(),
          json::field("provisioningProfile", &BundleConfig::provisioning_profile).defaulted(),
          json::field("nestedSigning", &BundleConfig::nested_signing).defaulted(),
          json::field("notaryProfile", &BundleConfig::notary_profile).defaulted(),
          json::field("updater", &BundleConfig::updater).defaulted(),
          json::field("dmg", &BundleConfig::dmg).defaulted(),
          json::field("macos", &BundleConfig::macos).defaulted())
          .named("BundleConfig");
};

}  // namespace ravu::config
