/*
 * Covers the path from a capability's JSON text to the answers of a SecurityManager.
 * parse_capability turns text into a Capability, PermissionRegistry maps permission identifiers to
 * commands, and merge_capabilities looks up each permission of the capabilities that apply to the
 * platform and files the result for their windows. fill_placeholders is tested by itself at the
 * end. Errors are mostly compared by their full text, so rewording a message means changing it
 * here too.
 */
#include "ravu/core/security/capability.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace ravu::capability {
namespace {

// Expects the parse to fail and gives the message, so the table of malformed documents can compare
// plain strings.
std::string parse_error(std::string_view text) { return must_fail(parse_capability(text)).text(); }

// A capability document with the given permission entries.
std::string with_permissions(std::string_view entries) {
  // Doubled braces are how std::format writes single ones. The entries go in unquoted, so "5"
  // gives {"identifier":"test","permissions":[5]}.
  return std::format(R"({{"identifier":"test","permissions":[{}]}})", entries);
}

TEST(ParseCapability, ReadsTheDocumentsParts) {
  // Mixes usable parts with parts that are passed over without an error. The numeric description
  // reads as empty, the 3 among the windows is dropped and the unknown key is ignored. Among the
  // allow entries, 7 and {"other": 1} leave no trace in the results below.
  Capability capability = must(parse_capability(R"({
    "identifier": "default", "description": 5, "windows": ["main", 3, "*"],
    "platforms": ["linux", "macos"], "unknown": true,
    "permissions": ["core:default", {"identifier": "fs:allow-write",
      "allow": [{"path": "$HOME/**"}, {"env": "PATH"}, {"name": "git", "command": "git"},
                {"url": "https://a.test/*", "urls": ["https://b.test/*"]}, 7, {"other": 1}],
      "deny": [{"path": "C:/Windows"}, {"env": ["HOME", "USER"]},
               {"urls": ["https://c.test/*"]}, {"name": "x", "command": "x"}]}]})"));
  EXPECT_EQ(capability.description, "");
  EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "*"}));
  EXPECT_EQ(capability.platforms, (std::vector{Platform::linux_os, Platform::macos}));
  ASSERT_EQ(capability.permissions.size(), 2u);
  EXPECT_EQ(capability.permissions[0].identifier, "core:default");
  // One permission can carry scopes of several kinds; the keys of each entry decide which list it
  // lands in.
  const CapabilityPermission& fs = capability.permissions[1];
  EXPECT_EQ(fs.allowed_paths, (std::vector<std::string>{"$HOME/**"}));
  EXPECT_EQ(fs.denied_paths, (std::vector<std::string>{"C:/Windows"}));
  EXPECT_EQ(fs.allowed_env, (std::vector<std::string>{"PATH"}));
  // An env entry may be one string, as under allow, or a list of strings, as here.
  EXPECT_EQ(fs.denied_env, (std::vector<std::string>{"HOME", "USER"}));
  ASSERT_EQ(fs.shell_scopes.size(), 1u);
  const security::ShellCommandScope& git = fs.shell_scopes[0];
  // The git entry sets none of these flags, so this pins the defaults: system, stdout and stderr
  // on, sidecar and stdin off.
  EXPECT_TRUE(git.system && git.pipe_stdout && git.pipe_stderr);
  EXPECT_FALSE(git.sidecar || git.pipe_stdin);
  ASSERT_EQ(fs.http_scopes.size(), 1u);
  // The entry gives both "url" and "urls"; the list wins and the single URL is not added to it.
  EXPECT_EQ(fs.http_scopes[0].urls, (std::vector<std::string>{"https://b.test/*"}));
  EXPECT_EQ(fs.http_scopes[0].max_response_size, 10485760u);
  EXPECT_FALSE(fs.http_scopes[0].allow_loopback);

  // A "windows" or "permissions" value of the wrong type reads as empty instead of failing. That
  // widens the reach of the capability in the first case, because one without windows applies to
  // all of them. "platforms" is stricter: a plain string there is an error, as the next test
  // shows.
  Capability tolerant =
      must(parse_capability(R"({"identifier":"x","windows":"main","permissions":{}})"));
  EXPECT_TRUE(tolerant.windows.empty() && tolerant.permissions.empty());
}

TEST(ParseCapability, RefusesMalformedDocuments) {
  struct Case {
    std::string document;
    std::string error;
  };
  // Each document breaks one rule, and the messages do not always echo its spelling: "timeout" and
  // "timeout_ms" are both reported as `timeoutMs`. A wrong type, a negative number or a fraction
  // names the field, whereas a well-typed entry that makes no usable HTTP scope, with a size of 0,
  // no URL or an empty URL, gives "invalid HTTP scope". Deny entries are checked as well.
  for (
      const Case& c : std::vector<Case>{
          {"[]", "capability must be a JSON object"},
          {"{}", "capability is missing required field `identifier`"},
          {R"({"identifier":""})", "invalid permission identifier"},
          {R"({"identifier":"a b"})", "invalid permission identifier"},
          {R"({"identifier":7})", "capability field `identifier` has an invalid type or value"},
          {R"({"identifier":"x","platforms":["linux","beos"]})",
           "unknown platform selector `beos`"},
          {R"({"identifier":"x","platforms":"linux"})",
           "capability field `platforms` has an invalid type or value"},
          {with_permissions("5"), "capability field `permissions` has an invalid type or value"},
          {with_permissions(R"({"allow":[]})"),
           "capability is missing required field `identifier`"},
          {with_permissions(R"({"identifier":"fs:x","allow":[{"path":"relative/x"}]})"),
           "invalid scope path: must be absolute or start with `$VARIABLE`"},
          {with_permissions(R"({"identifier":"fs:x","allow":[{"path":5}]})"),
           "capability field `path` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","timeout":null}]})"),
           "capability field `timeoutMs` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","timeout_ms":1}]})"),
           "capability field `timeoutMs` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","redirectPolicy":"follow"}]})"),
           "capability field `redirectPolicy` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","maxResponseSize":-1}]})"),
           "capability field `maxResponseSize` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","maxResponseSize":1.5}]})"),
           "capability field `maxResponseSize` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"h:x","allow":[{"url":"https://a/*","maxResponseSize":0}]})"),
           "invalid HTTP scope"},
          {with_permissions(R"({"identifier":"h:x","allow":[{"methods":["GET"]}]})"),
           "invalid HTTP scope"},
          {with_permissions(R"({"identifier":"h:x","deny":[{"urls":[""]}]})"),
           "invalid HTTP scope"},
          {with_permissions(R"({"identifier":"h:x","allow":[{"urls":"https://a/*"}]})"),
           "capability field `urls` has an invalid type or value"},
          {with_permissions(R"({"identifier":"s:x","allow":[{"command":"git"}]})"),
           "capability is missing required field `name`"},
          {with_permissions(
               R"({"identifier":"s:x","allow":[{"name":"g","command":"g","args":"-v"}]})"),
           "capability field `args` has an invalid type or value"},
          {with_permissions(
               R"({"identifier":"s:x","allow":[{"name":"g","command":"g","system":false}]})"),
           "InvalidShellScope"},
          {with_permissions(R"({"identifier":"e:x","allow":[{"env":["A-B"]}]})"),
           "invalid environment variable name"},
          {with_permissions(std::format(R"({{"identifier":"e:x","allow":[{{"env":"{}"}}]}})",
                                        std::string(129, 'A'))),
           "invalid environment variable name"},
          {with_permissions(R"({"identifier":"e:x","allow":[{"env":[1]}]})"),
           "capability field `env` has an invalid type or value"},
      }) {
    // The document is printed on failure, since many rows share the same message.
    EXPECT_EQ(parse_error(c.document), c.error) << c.document;
  }
  // Text that is not JSON at all is checked by the kind of error, not by its message.
  EXPECT_TRUE(must_fail(parse_capability("{")).is(CapabilityError::json));
  // A name of 128 characters is the longest accepted; the table above has 129 refused.
  EXPECT_TRUE(parse_capability(with_permissions(
      std::format(R"({{"identifier":"e:x","allow":[{{"env":"{}"}}]}})", std::string(128, 'A')))));
}

TEST(PermissionRegistry, KeepsUniqueValidIdentifiers) {
  PermissionRegistry registry;
  must(registry.add_built_ins());
  // The count is asserted before indexing, and it is the base for the total at the end of this
  // test.
  ASSERT_EQ(registry.descriptors().size(), 7u);
  EXPECT_EQ(registry.descriptors()[0].identifier, "core:default");
  EXPECT_EQ(registry.descriptors()[6].identifier, "event:default");
  // The kind is the part of the identifier before the colon.
  EXPECT_EQ(registry.find("asset:allow-local-read")->kind(), "asset");
  EXPECT_EQ(registry.find("core:allow-stream")->allowed,
            (std::vector<std::string>{"core:allow-stream"}));

  // The identifier alone decides what is a duplicate; the different description does not help.
  EXPECT_EQ(must_fail(registry.add_descriptor({"core:default", "again"})).text(),
            "duplicate permission descriptor identifier `core:default`");
  must(registry.add_app_command("zarno_engine"));
  // The identifier is derived from the command name, and the descriptor allows just that command.
  const PermissionDescriptor* app = registry.find("app:allow-zarno_engine");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->description, "Allow app command zarno_engine");
  EXPECT_EQ(app->allowed, (std::vector<std::string>{"zarno_engine"}));
  EXPECT_EQ(app->kind(), "app");
  // The space makes the derived identifier invalid, so the name is refused at registration.
  EXPECT_EQ(must_fail(registry.add_app_command("two words")).text(),
            "invalid permission identifier");
  EXPECT_EQ(must_fail(registry.add_app_command("zarno_engine")).text(),
            "duplicate permission descriptor identifier `app:allow-zarno_engine`");
  // Seven built-ins and one application command: the three refused additions left nothing behind.
  EXPECT_EQ(registry.descriptors().size(), 8u);
}

// A registry that knows the built-ins and the descriptors that a test names.
PermissionRegistry registry_with(std::vector<PermissionDescriptor> descriptors) {
  // The built-ins go in first, so a test can use core:default or event:default without declaring
  // them, but must not name a descriptor after one.
  PermissionRegistry registry;
  must(registry.add_built_ins());
  for (auto& descriptor : descriptors) must(registry.add_descriptor(std::move(descriptor)));
  return registry;
}

// A scope resolver that hands the pattern back unchanged, so the merged path scopes are exactly
// those written in the test's documents.
Result<std::string> as_written(std::string_view pattern) { return std::string(pattern); }

TEST(MergeCapabilities, FilesGrantsForTheCapabilitysWindowsOrForAll) {
  // The first list in a descriptor holds the commands it allows, the second those it denies.
  PermissionRegistry registry = registry_with({
      {"fs:allow-read", "", {"fs:read_file"}, {}, std::nullopt},
      {"fs:deny-remove", "", {}, {"fs:remove"}, std::nullopt},
      {"http:allow-get", "", {"http:get"}, {}, std::nullopt},
  });
  // The four cover different ways to be filed: two are for the window "main", one names no window
  // and so serves as the general set, and one is for macOS only. The last names a permission that
  // is not in the registry, which would fail the merge if it were looked up on Linux.
  std::vector<Capability> capabilities{
      must(parse_capability(R"({"identifier":"windowed","windows":["main"],"permissions":[
        "core:default", {"identifier":"fs:allow-read","allow":[{"path":"/data/**"}]},
        {"identifier":"http:allow-get","allow":[{"url":"https://a.test/**"}]}]})")),
      must(parse_capability(R"({"identifier":"everywhere","permissions":["event:default",
        {"identifier":"fs:allow-read","allow":[{"path":"/srv/**"}]}]})")),
      must(
          parse_capability(R"({"identifier":"mac","platforms":["macos"],"permissions":["nope"]})")),
      must(parse_capability(
          R"({"identifier":"deny","windows":["main"],"permissions":["fs:deny-remove",
        {"identifier":"fs:allow-read","allow":[{"path":"/**"}]}]})")),
  };
  // One manager collects all the grants, so the two capabilities for "main" add up.
  security::SecurityManager manager;
  must(merge_capabilities(manager, capabilities, Platform::linux_os, registry, as_written));

  EXPECT_TRUE(manager.validate_command_for_window("main", "__window:show"));
  EXPECT_TRUE(manager.validate_command_for_window("main", "fs:read_file"));
  EXPECT_FALSE(manager.validate_command_for_window("main", "fs:remove"));
  // event:emit comes from the capability without windows. "main" has capabilities of its own and
  // does not fall back on the general set, while "settings" has none and does, so the same command
  // is refused here and allowed on the next line.
  EXPECT_FALSE(manager.validate_command_for_window("main", "event:emit"));
  EXPECT_TRUE(manager.validate_command_for_window("settings", "event:emit"));
  // A query without a window is answered from the general set.
  EXPECT_TRUE(manager.validate_command("event:emit"));
  EXPECT_TRUE(manager.validate_fs_access_for_window("main", "fs", "/data/x", "/data/x"));
  EXPECT_FALSE(manager.validate_fs_access_for_window("settings", "fs", "/data/x", "/data/x"));
  EXPECT_TRUE(manager.validate_fs_access_for_window("settings", "fs", "/srv/x", "/srv/x"));
  // The request carries no headers, so this check rests on the window, URL and method.
  std::vector<std::string> none;
  EXPECT_TRUE(
      manager.validate_http_request_for_kind("main", "http", "https://a.test/x", "GET", none));

  // A capability limited to macOS is skipped, so its unknown permission is never looked up.
  EXPECT_TRUE(merge_capabilities(manager, std::span(capabilities).subspan(2, 1), std::nullopt,
                                 registry, as_written));
}

TEST(MergeCapabilities, StopsAtTheFirstUnknownOrUnresolvablePermission) {
  PermissionRegistry registry = registry_with({{"fs:allow-read", "", {"fs:read_file"}}});
  security::SecurityManager manager;
  // core:default is known and comes first, so the merge gets past it and fails on the second
  // permission. The message names the capability too, which tells several documents apart.
  std::vector<Capability> unknown{must(parse_capability(
      R"({"identifier":"default","permissions":["core:default","notification:allow-send"]})"))};
  EXPECT_EQ(
      must_fail(merge_capabilities(manager, unknown, Platform::linux_os, registry, as_written))
          .text(),
      "unknown permission identifier `notification:allow-send` in capability `default`");

  // This permission is in the registry, so the lookup succeeds and the failure can come only from
  // resolving its path.
  std::vector<Capability> unresolved{must(parse_capability(
      R"({"identifier":"default","permissions":[{"identifier":"fs:allow-read",
          "allow":[{"path":"$APPDATA/**"}]}]})"))};
  // The resolver refuses every pattern, and its error must come out of the merge with its text
  // unchanged.
  Error error = must_fail(
      merge_capabilities(manager, unresolved, Platform::linux_os, registry,
                         [](std::string_view pattern) -> Result<std::string> {
                           return fail(CapabilityError::scope_resolution,
                                       std::format("cannot resolve scope path: {}", pattern));
                         }));
  EXPECT_EQ(error.text(), "cannot resolve scope path: $APPDATA/**");
}

TEST(FillPlaceholders, ReplacesNamedValuesInTexts) {
  std::vector<Placeholder> values{{"service", "https://api.test/"}, {"key", "k"}};
  // Both uses of a placeholder in one string are replaced, but an object key that looks like one
  // stays as it is.
  EXPECT_EQ(
      must(fill_placeholders(R"({"a":["{{service}}/x","{{key}}{{key}}"],"{{key}}":1})", values)),
      R"({"a":["https://api.test/x","kk"],"{{key}}":1})");
  // A placeholder without a value is an error, so it cannot slip through into a scope as literal
  // text.
  EXPECT_EQ(must_fail(fill_placeholders(R"(["{{other}}"])", values)).text(),
            "capability placeholder `{{other}}` has no value");
}

}  // namespace
}  // namespace ravu::capability
