/*
 * Puts a runtime together from application commands, plug-ins and a capability document, and
 * checks what is then allowed and how a failure is reported. Step plug-ins write their calls into
 * a shared log, which shows the order of assembly and where it stopped. The resulting security
 * policy is tried both directly and by dispatching commands from a window. The failure cases each
 * use a new Harness, since names registered in a runtime would clash with the next attempt.
 */
#include "ravu/core/runtime/assembly.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::runtime {
namespace {

using testing::Harness;

CommandResult answer(const json::Value&) { return json::Value("app"); }

// A plug-in that writes down when it is initialised and may refuse to be.
class Step : public plugin::Plugin {
 public:
  Step(std::string name, std::vector<std::string>& log, bool refuse = false)
      : name_(std::move(name)), log_(log), refuse_(refuse) {}

  std::string_view name() const override { return name_; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override {
    // A const method can write here because log_ is a reference; only the reference is const, not
    // the vector.
    log_.push_back("commands of " + name_);
    return {plugin::sync_command(command_, permission_, answer)};
  }
  std::vector<capability::PermissionDescriptor> permissions() const override {
    return {plugin::permission(permission_, "", {command_}, {})};
  }
  std::expected<void, std::string> initialize(plugin::InitContext&) override {
    // Written before the refusal, so a plug-in that fails still shows up in the log.
    log_.push_back("initialize " + name_);
    if (refuse_) return std::unexpected("no " + name_);
    return {};
  }

 private:
  // Must stay ahead of the next two members, whose initialisers read it: the name "one" gives the
  // command "step:one" and the permission "step:allow-one".
  std::string name_;
  std::string command_ = "step:" + name_;
  std::string permission_ = "step:allow-" + name_;
  std::vector<std::string>& log_;
  bool refuse_;
};

// Grants the application's command and the first plug-in's, to the window "main" only.
// "step:allow-two" is left out so that a registered command can be seen to be denied.
constexpr std::string_view capability_text = R"({
  "identifier": "default", "windows": ["main"],
  "permissions": ["app:allow-app_hello", "step:allow-one"]})";

class Assembly : public ::testing::Test {
 protected:
  // The document can be replaced, which lets a test pass one that does not parse.
  AssemblyOptions options(std::string capability = std::string(capability_text)) {
    return {.capability = std::move(capability),
            .application_id = "com.example.app",
            .register_commands = [](AppCommands& app) {
              return app.register_sync("app_hello", answer, "null", "string");
            }};
  }

  Harness h;
  // Declared before the plug-ins, which hold references to it and are destroyed first.
  std::vector<std::string> log;
  std::vector<std::unique_ptr<plugin::Plugin>> plugins;
};

TEST_F(Assembly, TheCapabilityGrantsTheApplicationsAndPluginsCommands) {
  plugins.push_back(std::make_unique<Step>("one", log));
  plugins.push_back(std::make_unique<Step>("two", log));
  auto assembled = must(assemble_runtime(*h.runtime, {}, plugins, options()));
  // A plug-in is finished before the next one is begun: its commands are collected, then it is
  // initialised.
  EXPECT_EQ(log, (std::vector<std::string>{"commands of one", "initialize one", "commands of two",
                                           "initialize two"}));
  ASSERT_EQ(assembled.command_types.size(), 1u);
  EXPECT_EQ(assembled.command_types[0].argument_type, "null");
  EXPECT_TRUE(assembled.security->validate_command_for_window("main", "app_hello"));
  EXPECT_TRUE(assembled.security->validate_command_for_window("main", "step:one"));
  EXPECT_FALSE(assembled.security->validate_command_for_window("main", "step:two"));
  // The grant is tied to a window, so the same command is refused when no window is named.
  EXPECT_FALSE(assembled.security->validate_command("app_hello"));

  auto main = h.runtime->open("main", nullptr);
  h.runtime->dispatch({.id = 1, .cmd = "step:one"}, {main, assembled.security});
  // Registered but not granted, so the dispatch is refused before the command runs.
  h.runtime->dispatch({.id = 2, .cmd = "step:two"}, {main, assembled.security});
  auto answers = h.responses();
  ASSERT_EQ(answers.size(), 2u);
  // The refusal comes out ahead of the answer to the earlier command, so answers are matched by id
  // and not by position.
  EXPECT_EQ(Harness::text(answers[0]),
            R"({"id":2,"error":"Command denied by security policy","code":"COMMAND_DENIED"})");
  EXPECT_EQ(Harness::text(answers[1]), R"({"id":1,"result":"app"})");
}

TEST_F(Assembly, TheFirstFailingStepEndsItWithItsKind) {
  // Takes the name "event:listen" beforehand, so the application's own registration of it must
  // clash. No plug-in has been added yet, which leaves the clash as the only cause.
  must(register_webview_commands(*h.runtime));
  auto clashing = options();
  clashing.register_commands = [](AppCommands& app) {
    return app.register_sync("event:listen", answer, "", "");
  };
  auto refused = must_fail(assemble_runtime(*h.runtime, {}, plugins, clashing));
  EXPECT_TRUE(refused.is(AssembleError::command_registration));
  EXPECT_EQ(refused.text(), "command already registered");

  Harness fresh;
  // The first plug-in refuses. The log then ends with it, and the second plug-in's command was
  // never registered.
  plugins.push_back(std::make_unique<Step>("one", log, true));
  plugins.push_back(std::make_unique<Step>("two", log));
  auto failed = must_fail(assemble_runtime(*fresh.runtime, {}, plugins, options()));
  EXPECT_TRUE(failed.is(AssembleError::plugin_initialization));
  EXPECT_EQ(failed.text(), "no one");
  EXPECT_EQ(log, (std::vector<std::string>{"commands of one", "initialize one"}));
  EXPECT_FALSE(fresh.runtime->has_command("step:two"));

  Harness last;
  // Clears the log and swaps both plug-ins for one that succeeds, so the broken document "{" is
  // the only thing left to fail.
  log.clear();
  plugins.pop_back();
  plugins.pop_back();
  plugins.push_back(std::make_unique<Step>("one", log));
  auto unreadable = must_fail(assemble_runtime(*last.runtime, {}, plugins, options("{")));
  EXPECT_TRUE(unreadable.is(AssembleError::capability));
  EXPECT_EQ(log, (std::vector<std::string>{"commands of one", "initialize one"}))
      << "the document is read after every plug-in";

  Harness twice;
  // Declares the same identifier that the plug-in "one", still in the list, brings along. The
  // clash is reported as a fault of plug-in registration.
  std::vector<capability::PermissionDescriptor> descriptors = {
      plugin::permission("step:allow-one", "", {"step:one"}, {})};
  auto duplicate = must_fail(assemble_runtime(*twice.runtime, descriptors, plugins, options()));
  EXPECT_TRUE(duplicate.is(AssembleError::plugin_registration));
  EXPECT_EQ(duplicate.text(), "duplicate permission descriptor identifier `step:allow-one`");
}

}  // namespace
}  // namespace ravu::runtime
