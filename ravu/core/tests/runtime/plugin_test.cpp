/*
 * Checks what register_plugin accepts and refuses, and that accepted commands then answer through
 * the runtime. The tests fill in a Made plug-in and pass it to the Registration fixture, which
 * reduces the outcome to its error text. Runtime and permission registry last for one test, so a
 * name or identifier taken by an earlier registration can clash with a later one in the same test.
 */
#include "ravu/core/runtime/plugin.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::plugin {
namespace {

using runtime::testing::Harness;

// A fixed answer that shows in a response whether this handler was the one that ran.
CommandResult answer(const json::Value&) { return json::Value("plugin"); }

// A plug-in made of the parts that a test gives it.
class Made : public Plugin {
 public:
  // Valid by default, so a test about commands or permissions is not refused over the name.
  std::string plugin_name = "window-state";
  std::vector<CommandDescriptor> sync;
  std::vector<AsyncCommandDescriptor> async;
  std::vector<capability::PermissionDescriptor> grants;

  std::string_view name() const override { return plugin_name; }
  std::string_view version() const override { return framework_version; }
  // Hands out a view into sync, as name does into plugin_name, so the plug-in must outlive the use
  // of either and stay unchanged meanwhile.
  std::span<const CommandDescriptor> commands() const override { return sync; }
  std::vector<AsyncCommandDescriptor> async_commands() const override { return async; }
  std::vector<capability::PermissionDescriptor> permissions() const override { return grants; }
};

class Registration : public ::testing::Test {
 protected:
  // Success gives an empty string, so one comparison covers both the outcome and its text.
  std::string register_made(Made& plugin) {
    auto outcome = register_plugin(*h.runtime, registry, plugin);
    return outcome ? "" : outcome.error().text();
  }

  Harness h;
  capability::PermissionRegistry registry;
};

TEST_F(Registration, PluginNamesAreAsciiWordsWithoutAColon) {
  for (const auto* name : {"window-state", "a.b_c"}) {
    Made plugin;
    plugin.plugin_name = name;
    EXPECT_EQ(register_made(plugin), "") << name;
  }
  // The bad names hold a colon, nothing at all, a non-ASCII letter in UTF-8, a space and a tab.
  for (const auto* name : {"window:state", "", "f\xC3\xB6n", "a b", "tab\t"}) {
    Made plugin;
    plugin.plugin_name = name;
    EXPECT_EQ(register_made(plugin), "invalid plugin name") << name;
  }
}

TEST_F(Registration, CommandNamesArePlainScopeAndAction) {
  // Both names pass under a plug-in called window-state, so the scope before the colon need not be
  // the plug-in's name.
  for (const auto* name : {"a:b", "window-state:restore-current"}) {
    Made plugin;
    plugin.sync = {{.name = name, .handler = answer}};
    EXPECT_EQ(register_made(plugin), "") << name;
  }
  // A command needs one colon with text on both sides. The wildcard in "a:*" is fit for permission
  // patterns but not for a command's own name.
  for (const auto* name : {"nocolon", ":lead", "trail:", "a:b:c", "a :b", "a:*", ""}) {
    Made plugin;
    plugin.async = {sync_command(name, std::nullopt, answer)};
    EXPECT_EQ(register_made(plugin), "invalid command name") << name;
  }
}

TEST_F(Registration, PermissionsAreCheckedBeforeAnythingIsRegistered) {
  struct Case {
    capability::PermissionDescriptor grant;
    std::string error;
  };
  // The first two rows show that wildcards are accepted in allow and deny lists. Of the bad
  // patterns, "*" lacks a colon, ":x" has an empty scope and "a:b:c" has a colon too many, this
  // one in the deny list.
  std::vector<Case> cases = {
      {permission("http:allow-all", "", {"http:*"}, {}), ""},
      {permission("http:deny", "", {}, {"http:?et"}), ""},
      {permission("bad id", "", {"http:*"}, {}), "invalid permission identifier"},
      {permission("p", "", {"*"}, {}),
       "invalid command pattern: expected `scope:action` with `*`/`?`"},
      {permission("p", "", {":x"}, {}),
       "invalid command pattern: expected `scope:action` with `*`/`?`"},
      {permission("p", "", {}, {"a:b:c"}),
       "invalid command pattern: expected `scope:action` with `*`/`?`"},
  };
  std::vector<std::string> names;
  names.reserve(cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) names.push_back(std::format("later:c{}", n));
  for (std::size_t n = 0; n < cases.size(); ++n) {
    Made plugin;
    // Plug-in and command names differ from row to row, so a refusal can come from the permission
    // alone.
    plugin.plugin_name = std::format("p{}", n);
    plugin.grants = {cases[n].grant};
    plugin.sync = {{.name = names[n], .handler = answer}};
    auto before = registry.descriptors().size();
    EXPECT_EQ(register_made(plugin), cases[n].error) << cases[n].grant.identifier;
    // The command itself was valid, so finding it absent shows that the permissions were checked
    // before the command table was touched.
    if (!cases[n].error.empty()) {
      EXPECT_EQ(registry.descriptors().size(), before);
      EXPECT_FALSE(h.runtime->has_command(names[n]));
    }
  }
}

TEST_F(Registration, ARequiredPermissionMustBeTheirOwnAndGrantTheCommand) {
  Made narrow;
  // The permission exists but allows http:get alone, which does not cover the http:request that
  // requires it.
  narrow.grants = {permission("http:allow-request", "", {"http:get"}, {})};
  narrow.async = {sync_command("http:request", "http:allow-request", answer)};
  EXPECT_EQ(register_made(narrow),
            "required permission `http:allow-request` does not grant command `http:request`");

  // The same command without the permission. The refused attempt above registered nothing, so the
  // identifier is unknown here.
  Made none;
  none.async = {sync_command("http:request", "http:allow-request", answer)};
  EXPECT_EQ(register_made(none), "unknown required permission `http:allow-request`");

  Made free;
  free.plugin_name = "single-instance";
  // With no required permission, a command needs no grants at all.
  free.async = {sync_command("single-instance:is-locked", std::nullopt, answer)};
  EXPECT_EQ(register_made(free), "");
}

TEST_F(Registration, TakenNamesAndIdentifiersFailAndTheFirstKeepsWorking) {
  must(runtime::register_webview_commands(*h.runtime));
  Made clash;
  clash.sync = {{.name = "event:listen", .handler = answer}};
  EXPECT_EQ(register_made(clash), "command already registered");

  Made first;
  first.plugin_name = "first";
  first.grants = {permission("shared:allow", "", {"shared:*"}, {})};
  // Copied before the plug-in name is changed, so the permission identifier is the one thing the
  // two share.
  Made second = first;
  second.plugin_name = "second";
  EXPECT_EQ(register_made(first), "");
  EXPECT_EQ(register_made(second), "duplicate permission descriptor identifier `shared:allow`");

  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "event:listen", runtime::testing::params("event", "x"));
  // The built-in command answers with listener id 1; the refused handler would have answered
  // "plugin".
  EXPECT_EQ(Harness::text(h.responses().at(0)), R"({"id":1,"result":1})");
}

TEST_F(Registration, RegisteredCommandsAnswerThroughTheRuntime) {
  struct Counter {
    int calls = 0;
  };
  // The state is shared by the calls: two saves increment the same object and answer 1 and then 2.
  auto counter = std::make_shared<Counter>();
  Made plugin;
  plugin.grants = {permission("window-state:allow-save", "", {"window-state:save"}, {})};
  plugin.sync = {{.name = "window-state:plain", .handler = answer}};
  plugin.async = {state_command("window-state:save", "window-state:allow-save", counter,
                                [](Counter& state, const json::Value&) -> CommandResult {
                                  return json::Value(++state.calls);
                                }),
                  async_command("window-state:later", std::nullopt,
                                [](json::Value arguments) -> async::Task<CommandResult> {
                                  // The argument must be a string: "n" is echoed, while the number
                                  // 1 gives the same message as a missing name would suggest.
                                  auto name =
                                      required_string(arguments, "name", "name is required");
                                  if (!name) co_return std::unexpected(name.error());
                                  co_return json::Value(*name);
                                })};
  EXPECT_EQ(register_made(plugin), "");
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "window-state:plain");
  h.dispatch(main, 2, "window-state:save");
  h.dispatch(main, 3, "window-state:save");
  h.dispatch(main, 4, "window-state:later", runtime::testing::params("name", "n"));
  h.dispatch(main, 5, "window-state:later", runtime::testing::params("name", 1));
  std::vector<std::string> texts;
  for (const auto& response : h.responses()) texts.push_back(Harness::text(response));
  EXPECT_EQ(texts,
            (std::vector<std::string>{R"({"id":1,"result":"plugin"})", R"({"id":2,"result":1})",
                                      R"({"id":3,"result":2})", R"({"id":4,"result":"n"})",
                                      R"({"id":5,"error":"name is required"})"}));
}

}  // namespace
}  // namespace ravu::plugin
