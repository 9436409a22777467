/*
 * Reads capability documents and files what they grant with the security manager.
 * `fill_placeholders` works on the JSON text, so it belongs before `parse_capability`, which
 * checks the document and builds a Capability with its scopes sorted by type. `merge_capabilities`
 * then looks up the permission identifiers in a PermissionRegistry, which must already hold the
 * built-in and app descriptors, and passes commands and resolved scopes to the manager. Path
 * patterns stay unresolved until that last step. Errors travel up through TRY, so the first one
 * ends the operation.
 */
#include "ravu/core/security/capability.hpp"

#include <format>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "ravu/core/security/scope_paths.hpp"

namespace ravu::capability {
namespace {

using security::HttpScope;
using security::ShellCommandScope;
using security::ValidationError;

std::unexpected<Error> missing(std::string_view key) {
  return fail(CapabilityError::missing_field,
              std::format("capability is missing required field `{}`", key));
}

std::unexpected<Error> invalid(std::string_view key) {
  return fail(CapabilityError::invalid_field,
              std::format("capability field `{}` has an invalid type or value", key));
}

std::unexpected<Error> refused(ValidationError kind) {
  return fail(security::validation_error(kind));
}

// The texts of an array; anything else, or an element that is not text, is invalid under `key`.
Result<std::vector<std::string>> texts(const json::Value& value, std::string_view key) {
  if (!value.is_array()) return invalid(key);
  std::vector<std::string> list;
  for (const json::Value& element : value.get_array()) {
    if (!element.is_string()) return invalid(key);
    list.emplace_back(element.get_string());
  }
  return list;
}

Result<std::string> text_of(const json::Value& value, std::string_view key) {
  if (!value.is_string()) return invalid(key);
  return std::string(value.get_string());
}

// Only an absent key gives `otherwise`; a key that is present with another type, null included, is
// an error.
Result<bool> flag(const json::Object& object, std::string_view key, bool otherwise) {
  const json::Value* value = object.if_contains(key);
  if (!value) return otherwise;
  if (!value->is_bool()) return invalid(key);
  return value->get_bool();
}

Result<std::vector<std::string>> optional_texts(const json::Object& object, std::string_view key) {
  const json::Value* value = object.if_contains(key);
  if (!value) return std::vector<std::string>{};
  return texts(*value, key);
}

// A required identifier that obeys the identifier rule.
Result<std::string> identifier_of(const json::Object& object) {
  const json::Value* value = object.if_contains("identifier");
  if (!value) return missing("identifier");
  std::string identifier = TRY(text_of(*value, "identifier"));
  TRY(security::validate_permission_identifier(identifier));
  return identifier;
}

// The match is exact, so "Linux" is an error that fails the whole capability rather than a
// selector that is passed over.
Result<Platform> platform_named(std::string_view name) {
  constexpr std::pair<std::string_view, Platform> names[] = {
      {"macos", Platform::macos}, {"linux", Platform::linux_os},  {"windows", Platform::windows},
      {"ios", Platform::ios},     {"android", Platform::android}, {"web", Platform::web}};
  for (auto [known, platform] : names) {
    if (name == known) return platform;
  }
  return fail(CapabilityError::invalid_platform,
              std::format("unknown platform selector `{}`", name));
}

Result<std::string> path_scope(const json::Object& object) {
  // `at` throws when the key is absent, so the caller must have seen "path" first, as
  // `parse_scope_list` does.
  std::string path = TRY(text_of(object.at("path"), "path"));
  if (!security::is_valid_scope_path(path)) return refused(ValidationError::invalid_scope_path);
  return path;
}

// Absent options take these defaults: not a sidecar, a system command, stdin not piped, stdout and
// stderr piped. The rule check comes last because it takes the finished scope.
Result<ShellCommandScope> shell_scope(const json::Object& object) {
  ShellCommandScope scope;
  // Kept as a pattern here; `install` resolves it.
  if (const json::Value* cwd = object.if_contains("cwd")) scope.cwd = TRY(text_of(*cwd, "cwd"));
  // Either key alone makes `parse_scope_list` choose a shell scope, but both are required:
  // {"name": "git"} fails with `command` missing.
  for (auto [key, out] : {std::pair{"name", &scope.name}, std::pair{"command", &scope.command}}) {
    const json::Value* value = object.if_contains(key);
    if (!value) return missing(key);
    *out = TRY(text_of(*value, key));
  }
  scope.args = TRY(optional_texts(object, "args"));
  scope.sidecar = TRY(flag(object, "sidecar", false));
  scope.system = TRY(flag(object, "system", true));
  scope.env = TRY(optional_texts(object, "env"));
  scope.pipe_stdin = TRY(flag(object, "stdin", false));
  scope.pipe_stdout = TRY(flag(object, "stdout", true));
  scope.pipe_stderr = TRY(flag(object, "stderr", true));
  TRY(security::validate_shell_command_scope(scope));
  return scope;
}

// Accepts a single name or an array of names.
Result<std::vector<std::string>> env_names(const json::Value& value) {
  std::vector<std::string> names;
  if (value.is_string()) {
    names.emplace_back(value.get_string());
  } else {
    names = TRY(texts(value, "env"));
  }
  // This set is discarded. Adding the names to it serves to report a bad name while parsing,
  // instead of later when `install` hands the names to the manager.
  security::EnvScopeSet check;
  TRY(check.add(names, {}));
  return names;
}

// One pattern list read from `plural`, or from `singular` when the plural key is absent.
Result<std::vector<std::string>> patterns(const json::Object& object, std::string_view plural,
                                          std::string_view singular) {
  // The plural key wins even when its list is empty: "urls": [] next to "url": "x" gives no
  // patterns, and the singular value is not looked at.
  if (const json::Value* list = object.if_contains(plural)) return texts(*list, plural);
  if (const json::Value* one = object.if_contains(singular)) {
    return std::vector<std::string>{TRY(text_of(*one, singular))};
  }
  return std::vector<std::string>{};
}

Result<HttpScope> http_scope(const json::Object& object) {
  // A time-out is refused whatever its value, and all three spellings are reported as `timeoutMs`.
  for (std::string_view key : {"timeout", "timeout_ms", "timeoutMs"}) {
    if (object.contains(key)) return invalid("timeoutMs");
  }
  // "none" is the one accepted policy. It is checked but not stored, since it adds nothing to the
  // scope.
  if (const json::Value* policy = object.if_contains("redirectPolicy")) {
    if (!policy->is_string() || policy->get_string() != "none") return invalid("redirectPolicy");
  }
  HttpScope scope;
  if (const json::Value* limit = object.if_contains("maxResponseSize")) {
    // Boost.JSON stores a whole number as int64 when it fits and as uint64 above that, so 4096
    // takes the second branch. A negative number or a fraction such as 4096.5 is invalid.
    if (limit->is_uint64()) {
      scope.max_response_size = limit->get_uint64();
    } else if (limit->is_int64() && limit->get_int64() >= 0) {
      scope.max_response_size = static_cast<std::uint64_t>(limit->get_int64());
    } else {
      return invalid("maxResponseSize");
    }
  }
  scope.allow_loopback = TRY(flag(object, "allowLoopback", false));
  scope.urls = TRY(patterns(object, "urls", "url"));
  scope.origins = TRY(patterns(object, "origins", "origin"));
  scope.methods = TRY(optional_texts(object, "methods"));
  scope.allowed_headers = TRY(optional_texts(object, "allowedHeaders"));
  scope.denied_headers = TRY(optional_texts(object, "deniedHeaders"));
  TRY(security::validate_http_scope(scope));
  return scope;
}

// The list includes keys that `http_scope` refuses. An object holding just "timeout" therefore
// reaches that function and fails, where otherwise `parse_scope_list` would skip it without a
// word.
bool is_http_scope(const json::Object& object) {
  for (std::string_view key : {"url", "urls", "origin", "origins", "methods", "allowedHeaders",
                               "deniedHeaders", "redirectPolicy", "maxResponseSize",
                               "allowLoopback", "timeout", "timeout_ms", "timeoutMs"}) {
    if (object.contains(key)) return true;
  }
  return false;
}

// A plain string grants the permission without scopes; an object names it under "identifier" and
// may add "allow" and "deny" lists.
Result<CapabilityPermission> permission_entry(const json::Value& entry) {
  CapabilityPermission permission;
  if (entry.is_string()) {
    permission.identifier = entry.get_string();
    TRY(security::validate_permission_identifier(permission.identifier));
    return permission;
  }
  if (!entry.is_object()) return invalid("permissions");
  const json::Object& object = entry.get_object();
  permission.identifier = TRY(identifier_of(object));
  // An absent key gives a null pointer, which `parse_scope_list` reads as an empty list.
  ParsedScopes allow = TRY(parse_scope_list(object.if_contains("allow")));
  ParsedScopes deny = TRY(parse_scope_list(object.if_contains("deny")));
  permission.allowed_paths = std::move(allow.paths);
  permission.shell_scopes = std::move(allow.shell_scopes);
  permission.allowed_env = std::move(allow.env);
  permission.http_scopes = std::move(allow.http_scopes);
  permission.denied_paths = std::move(deny.paths);
  permission.denied_env = std::move(deny.env);
  return permission;
}

// Stops at the first pattern that cannot be resolved, so the caller gets the full list or an
// error.
Result<std::vector<std::string>> resolve_all(const std::vector<std::string>& patterns,
                                             const PathResolver& resolve) {
  std::vector<std::string> resolved;
  resolved.reserve(patterns.size());
  for (const std::string& pattern : patterns) resolved.push_back(TRY(resolve(pattern)));
  return resolved;
}

// Files one descriptor's grants of one permission entry, for the capability's windows or for all.
Result<void> install(security::SecurityManager& manager, const Capability& capability,
                     const CapabilityPermission& entry, std::string_view kind,
                     const PathResolver& resolve) {
  const auto& windows = capability.windows;
  // Both lists are resolved before the path scope is added, so a failure in either adds no path
  // scope for this entry.
  security::Scope scope{TRY(resolve_all(entry.allowed_paths, resolve)),
                        TRY(resolve_all(entry.denied_paths, resolve))};
  if (!scope.allowed.empty() || !scope.denied.empty()) {
    // An empty window list means the grant is global. The loop then has nothing to visit, so a
    // grant goes either to the global scope or to the named windows; the blocks below follow the
    // same pattern.
    if (windows.empty()) manager.add_global_scope(kind, scope);
    for (const std::string& label : windows) manager.add_window_scope(label, kind, scope);
  }
  // Taken by value because the resolved directory replaces the pattern, and the entry must stay
  // unchanged.
  for (ShellCommandScope shell : entry.shell_scopes) {
    if (shell.cwd) shell.cwd = TRY(resolve(*shell.cwd));
    if (windows.empty()) TRY(manager.add_shell_command_scope(shell));
    for (const std::string& label : windows) {
      TRY(manager.add_window_shell_command_scope(label, shell));
    }
  }
  if (!entry.allowed_env.empty() || !entry.denied_env.empty()) {
    if (windows.empty()) TRY(manager.add_env_scope(entry.allowed_env, entry.denied_env));
    for (const std::string& label : windows) {
      TRY(manager.add_window_env_scope(label, entry.allowed_env, entry.denied_env));
    }
  }
  for (const HttpScope& http : entry.http_scopes) {
    // HTTP scopes are filed under the permission's kind, like path scopes; shell and environment
    // scopes are added without one.
    if (windows.empty()) TRY(manager.add_http_scope_for_kind(kind, http));
    for (const std::string& label : windows) {
      TRY(manager.add_window_http_scope_for_kind(label, kind, http));
    }
  }
  return {};
}

// Replaces `{{name}}` in one string. With dir = "/srv/data/", the text "{{dir}}/x" becomes
// "/srv/data/x". Names are compared exactly, so spaces inside the braces count.
void fill_text(boost::json::string& text, std::span<const Placeholder> values,
               std::optional<std::string>& unknown) {
  // This view reads the storage of `text`, so the result is built apart and assigned after the
  // last read.
  std::string_view original = text;
  if (!original.contains("{{")) return;
  std::string filled;
  for (std::size_t at = 0; at < original.size();) {
    std::size_t open = original.find("{{", at);
    // Without an opening pair, `close` becomes npos as well, so the one test below covers both a
    // missing start and a missing end. The remainder is then copied as it stands: "a{{b" is
    // unchanged.
    std::size_t close = open == std::string_view::npos ? open : original.find("}}", open + 2);
    if (close == std::string_view::npos) {
      filled += original.substr(at);
      break;
    }
    filled += original.substr(at, open - at);
    std::string_view name = original.substr(open + 2, close - open - 2);
    const Placeholder* found = nullptr;
    // The search runs to the end, so the last of several values with the same name is used.
    for (const Placeholder& value : values) {
      if (value.name == name) found = &value;
    }
    if (!found) {
      // Keeps the first unknown name and goes on; `fill_placeholders` turns it into an error after
      // the walk.
      if (!unknown) unknown = std::string(name);
    } else {
      // Trailing slashes go because the text usually supplies its own separator. A value of "/"
      // becomes empty, so "{{root}}/x" still gives "/x".
      std::string_view value = found->value;
      while (value.ends_with('/')) value.remove_suffix(1);
      filled += value;
    }
    // Scanning resumes in the original text, so braces inside an inserted value are not expanded
    // again.
    at = close + 2;
  }
  text = filled;
}

// Walks arrays and objects to any depth. Member names are left alone, as are numbers, booleans and
// null.
void fill_value(json::Value& value, std::span<const Placeholder> values,
                std::optional<std::string>& unknown) {
  if (value.is_string()) {
    fill_text(value.get_string(), values, unknown);
  } else if (value.is_array()) {
    for (json::Value& element : value.get_array()) fill_value(element, values, unknown);
  } else if (value.is_object()) {
    for (auto& member : value.get_object()) fill_value(member.value(), values, unknown);
  }
}

}  // namespace

// The scope kind, or else the part of the identifier before the first colon: "core:default" gives
// "core", and an identifier without a colon is returned whole. The view refers to the descriptor's
// own text and must not outlive it.
std::string_view PermissionDescriptor::kind() const {
  if (scope_kind) return *scope_kind;
  std::string_view id = identifier;
  return id.substr(0, id.find(':'));
}

// The stream and dynamic asset entries list their own identifier as the allowed name.
// `asset:allow-local-read` states its kind outright, though the fallback in `kind` would give the
// same "asset".
std::vector<PermissionDescriptor> built_in_permission_descriptors() {
  return {
      {"core:default",
       "Allows standard framework UI commands",
       {"__app:set_badge", "__window:list", "__window:current", "__window:show", "__window:hide",
        "__window:set_theme", "__window:get_theme", "__window:set_menu_visible",
        "__window:is_menu_visible", "__channel:binary_endpoint", "__channel:binary_cancel",
        "__channel:close"},
       {},
       std::nullopt},
      {"core:allow-devtools",
       "Allows opening, closing, and toggling webview developer tools",
       {"__window:open_devtools", "__window:close_devtools", "__window:toggle_devtools"},
       {},
       std::nullopt},
      {"core:allow-stream",
       "Allows registering binary stream producers for authenticated loopback delivery",
       {"core:allow-stream"},
       {},
       std::nullopt},
      {"core:allow-dynamic-assets",
       "Allows the backend to mount finite dynamic asset trees",
       {"core:allow-dynamic-assets"},
       {},
       std::nullopt},
      {"core:allow-native-view",
       "Allows <ravu-native-view> elements to instantiate native views on iOS and Android",
       {"nativeview:create"},
       {},
       std::nullopt},
      {"asset:allow-local-read",
       "Allows convertFileSrc() to register scoped local filesystem assets under "
       "ravu://app/__ravu/assets/...",
       {"__asset:convert_file_src"},
       {},
       "asset"},
      {"event:default",
       "Allows frontend event listen, unlisten, and emit commands",
       {"event:listen", "event:unlisten", "event:emit"},
       {},
       std::nullopt},
  };
}

// To be called once per registry: a second call fails on the first descriptor as a duplicate.
Result<void> PermissionRegistry::add_built_ins() {
  for (PermissionDescriptor& descriptor : built_in_permission_descriptors()) {
    TRY(add_descriptor(std::move(descriptor)));
  }
  return {};
}

Result<void> PermissionRegistry::add_descriptor(PermissionDescriptor descriptor) {
  TRY(security::validate_permission_identifier(descriptor.identifier));
  // Refusing duplicates here lets `find` return the first match without ambiguity.
  if (find(descriptor.identifier)) {
    return fail(
        CapabilityError::duplicate_permission_identifier,
        std::format("duplicate permission descriptor identifier `{}`", descriptor.identifier));
  }
  descriptors_.push_back(std::move(descriptor));
  return {};
}

// The command "save" becomes the permission "app:allow-save". It passes through `add_descriptor`,
// so registering a command twice, or one that makes an invalid identifier, fails.
Result<void> PermissionRegistry::add_app_command(std::string_view command) {
  return add_descriptor({std::format("app:allow-{}", command),
                         std::format("Allow app command {}", command),
                         {std::string(command)},
                         {},
                         std::nullopt});
}

// The result points into `descriptors_`, so use it before the registry changes or goes away; null
// means unknown.
const PermissionDescriptor* PermissionRegistry::find(std::string_view identifier) const {
  for (const PermissionDescriptor& descriptor : descriptors_) {
    if (descriptor.identifier == identifier) return &descriptor;
  }
  return nullptr;
}

// The order of these tests decides the type of an object. A shell scope may carry "env" too, so
// "name" and "command" are tested before it. Elements that are not objects, or that have none of
// the known keys, are skipped, but a recognised object with a bad value fails the whole list.
Result<ParsedScopes> parse_scope_list(const json::Value* list) {
  ParsedScopes parsed;
  if (!list || !list->is_array()) return parsed;
  for (const json::Value& element : list->get_array()) {
    if (!element.is_object()) continue;
    const json::Object& object = element.get_object();
    if (object.contains("path")) {
      parsed.paths.push_back(TRY(path_scope(object)));
    } else if (object.contains("name") || object.contains("command")) {
      parsed.shell_scopes.push_back(TRY(shell_scope(object)));
    } else if (const json::Value* env = object.if_contains("env")) {
      for (std::string& name : TRY(env_names(*env))) parsed.env.push_back(std::move(name));
    } else if (is_http_scope(object)) {
      parsed.http_scopes.push_back(TRY(http_scope(object)));
    }
  }
  return parsed;
}

Result<Capability> parse_capability(std::string_view text) {
  auto document = json::parse(text);
  if (!document) {
    return fail(CapabilityError::json, std::format("invalid JSON: {}", document.error().text()));
  }
  if (!document->is_object()) {
    return fail(CapabilityError::invalid_capability, "capability must be a JSON object");
  }
  const json::Object& object = document->get_object();
  Capability capability;
  capability.identifier = TRY(identifier_of(object));
  // A description of another type is ignored, as it has no effect on what is granted.
  if (const json::Value* description = object.if_contains("description");
      description && description->is_string()) {
    capability.description = description->get_string();
  }
  if (const json::Value* windows = object.if_contains("windows"); windows && windows->is_array()) {
    for (const json::Value& label : windows->get_array()) {
      if (label.is_string()) capability.windows.emplace_back(label.get_string());
    }
  }
  // A wrong type or unknown name must fail here: leaving the list empty would make the capability
  // apply on all platforms.
  if (const json::Value* platforms = object.if_contains("platforms")) {
    for (const std::string& name : TRY(texts(*platforms, "platforms"))) {
      capability.platforms.push_back(TRY(platform_named(name)));
    }
  }
  if (const json::Value* permissions = object.if_contains("permissions");
      permissions && permissions->is_array()) {
    for (const json::Value& entry : permissions->get_array()) {
      capability.permissions.push_back(TRY(permission_entry(entry)));
    }
  }
  return capability;
}

// The identifier is moved into the returned function, which can therefore outlive this call.
PathResolver scope_path_resolver(std::string identifier) {
  return [identifier = std::move(identifier)](std::string_view pattern) -> Result<std::string> {
    auto resolved = security::resolve_path_pattern(pattern, identifier);
    if (!resolved) {
      return fail(CapabilityError::scope_resolution,
                  std::format("cannot resolve scope path: {}", pattern));
    }
    return *std::move(resolved);
  };
}

Result<void> merge_capabilities(security::SecurityManager& manager,
                                std::span<const Capability> capabilities,
                                std::optional<Platform> platform,
                                const PermissionRegistry& registry, const PathResolver& resolve) {
  for (const Capability& capability : capabilities) {
    // An empty list applies everywhere. A capability that names platforms is skipped when the
    // current one is not among them or is not known.
    if (!capability.platforms.empty() &&
        (!platform ||
         std::ranges::find(capability.platforms, *platform) == capability.platforms.end())) {
      continue;
    }
    // Collects the commands of all entries into one permission that bears the capability's
    // identifier. It is added after the loop, so a failing entry keeps it from being added; scopes
    // that `install` has already filed stay with the manager.
    security::Permission granted{capability.identifier, capability.description, {}, {}};
    for (const CapabilityPermission& entry : capability.permissions) {
      // Reached only for capabilities that apply to this platform, so an unknown identifier in a
      // skipped one goes unreported.
      const PermissionDescriptor* descriptor = registry.find(entry.identifier);
      if (!descriptor) {
        return fail(CapabilityError::unknown_permission_identifier,
                    std::format("unknown permission identifier `{}` in capability `{}`",
                                entry.identifier, capability.identifier));
      }
      granted.allowed.insert(granted.allowed.end(), descriptor->allowed.begin(),
                             descriptor->allowed.end());
      granted.denied.insert(granted.denied.end(), descriptor->denied.begin(),
                            descriptor->denied.end());
      TRY(install(manager, capability, entry, descriptor->kind(), resolve));
    }
    if (capability.windows.empty()) manager.add_global_permission(granted);
    for (const std::string& label : capability.windows) {
      manager.add_window_permission(label, granted);
    }
  }
  return {};
}

// Values are put in after parsing and the document is written out again, so a quote or backslash
// in a value gets escaped and cannot change the JSON structure.
Result<std::string> fill_placeholders(std::string_view document,
                                      std::span<const Placeholder> values) {
  auto parsed = json::parse(document);
  if (!parsed) {
    return fail(CapabilityError::json, std::format("invalid JSON: {}", parsed.error().text()));
  }
  std::optional<std::string> unknown;
  fill_value(*parsed, values, unknown);
  // Doubled braces in a format string print one, so the unknown name "dir" is shown as `{{dir}}`.
  if (unknown)
    return fail(std::format("capability placeholder `{{{{{}}}}}` has no value", *unknown));
  return json::write(*parsed);
}

}  // namespace ravu::capability
