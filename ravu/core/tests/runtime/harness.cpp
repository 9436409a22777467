/*
 * Sets up a runtime whose deliveries go into a queue that the test reads. dispatch starts a
 * command, take runs the tasks and empties the queue, and responses and scripts each pick one kind
 * of delivery out of what take returned.
 */
#include "ravu/core/tests/runtime/harness.hpp"

#include "platform/src/async/runtime.hpp"

namespace ravu::runtime::testing {

Harness::Harness(RuntimeLimits limits) {
  security = std::make_shared<security::SecurityManager>();
  security->add_global_permission({.identifier = "all", .allowed = {"*"}});
  security->add_window_permission("*", {.identifier = "all", .allowed = {"*"}});
  auto [host_sender, host_receiver] = async::queue::unbounded<HostDelivery>();
  // A copy, which has to be made before host_sender is moved into the runtime below.
  sender.emplace(host_sender);
  receiver.emplace(std::move(host_receiver));
  runtime = std::make_unique<Runtime>(limits, DeliverySender(std::move(host_sender)), executor);
}

void Harness::settle() {
  run([]() -> async::Task<void> {
    // The bound is fixed, so work that needs more than 200 turns is not finished on return.
    for (int round = 0; round < 200; ++round) co_await async::yield_now();
  }());
}

void Harness::dispatch(const WindowOwner& owner, std::uint64_t id, std::string cmd,
                       json::Value params) {
  runtime->dispatch({.id = id, .cmd = std::move(cmd), .params = std::move(params)}, page(owner));
}

std::vector<HostDelivery> Harness::take() {
  // Tasks run only while the executor is driven, so this has to come before the queue is read.
  settle();
  std::vector<HostDelivery> taken;
  while (auto delivery = receiver->try_recv()) taken.push_back(std::move(*delivery));
  return taken;
}

std::vector<ipc::Response> Harness::responses() {
  std::vector<ipc::Response> found;
  // Deliveries of other kinds are dropped, not put back.
  for (auto& delivery : take()) {
    if (auto* response = std::get_if<ipc::Response>(&delivery))
      found.push_back(std::move(*response));
  }
  return found;
}

std::vector<ipc::Response> Harness::responses(std::size_t count) {
  std::vector<ipc::Response> found;
  // Gives up after 100000 rounds, so the result can be shorter than count; it can also be longer,
  // as a round adds all it finds.
  for (int round = 0; round < 100000 && found.size() < count; ++round) {
    std::ranges::move(responses(), std::back_inserter(found));
  }
  return found;
}

std::vector<std::string> Harness::scripts() {
  std::vector<std::string> found;
  for (auto& delivery : take()) {
    if (auto* script = std::get_if<ScriptDelivery>(&delivery)) found.push_back(script->script);
  }
  return found;
}

std::string Harness::text(const ipc::Response& response) {
  std::string out;
  response.write(out);
  return out;
}

json::Value params(std::string_view key, json::Value value) {
  json::Object object;
  object[key] = std::move(value);
  return object;
}

}  // namespace ravu::runtime::testing
