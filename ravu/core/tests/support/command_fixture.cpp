/*
 * Sets up the command runtime for tests and turns its results into plain values. A call goes
 * through call_as, which blocks the test until the executor has finished the command; answer or
 * refusal then unpacks the result and ends the test on the wrong outcome.
 */
#include "ravu/core/tests/support/command_fixture.hpp"

#include "platform/tests/support/results.hpp"

namespace ravu::testing {

CommandFixture::CommandFixture() {
  security->add_window_permission("main", {.identifier = "all", .allowed = {"*"}});
  // The permission for "main" doesn't reach other callers; this one serves call_as with another
  // owner or with none.
  security->add_global_permission({.identifier = "all", .allowed = {"*"}});
  auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
  deliveries.emplace(std::move(receiver));
  runtime = std::make_unique<runtime::Runtime>(
      runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)), executor);
  main = runtime->open("main", nullptr);
}

// Ends the runtime before any member is destroyed, while the executor it was given and the
// receiver of its deliveries still exist.
CommandFixture::~CommandFixture() { runtime.reset(); }

runtime::CommandResult CommandFixture::call(std::string command, json::Value arguments) {
  return call_as(main, std::move(command), std::move(arguments));
}

runtime::CommandResult CommandFixture::call_as(const std::optional<owner::WindowOwner>& caller,
                                               std::string command, json::Value arguments) {
  return executor.block_on(
      runtime->invoke({caller, security}, std::move(command), std::move(arguments)));
}

void CommandFixture::allow(std::string_view kind, const std::string& directory) {
  security->add_window_scope("main", kind, {.allowed = {directory + "/**"}});
}

json::Value answer(runtime::CommandResult result, std::source_location where) {
  if (!result) abort_test("refused: " + result.error(), where);
  return std::move(*result);
}

std::string refusal(runtime::CommandResult result, std::source_location where) {
  if (result) abort_test("answered " + json::write(*result) + ", but should have failed", where);
  return std::move(result).error();
}

json::Value path_argument(std::string_view path) {
  json::Object arguments;
  arguments["path"] = path;
  return arguments;
}

}  // namespace ravu::testing
