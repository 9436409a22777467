/*
 * Builds one host over a FakePlatform on first use and shares it among the tests of the process.
 * HostTest's accessors reach it through shared(), record() adds windows to it, and call() runs
 * commands on its executor. Between tests only the windows and the platform's record are cleared,
 * while the runtime, the security manager and the executor stay.
 */
#include "ravu/core/tests/host/fixture.hpp"

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/host/window_commands.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/core/ui/runtime_windows.hpp"

namespace ravu::host::testing {
namespace {

struct Shared {
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  Host* host = nullptr;
  async::Runtime* executor = nullptr;
  async::queue::Receiver<runtime::HostDelivery>* deliveries = nullptr;
};

Shared& shared() {
  // A static local is initialized once, even if threads race to it, so the host is installed a
  // single time per process.
  static Shared* instance = [] {
    auto* made = new Shared;
    // The runtimes live as long as the process, like the host record they serve.
    auto* executor = new async::Runtime({.name = "ravu-host-test", .threads = 2});
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    // Moved to the heap so that the receiving end of the queue outlives this lambda.
    made->deliveries = new async::queue::Receiver<runtime::HostDelivery>(std::move(receiver));
    auto record = std::make_unique<Host>();
    record->platform = made->platform;
    record->identifier = "org.zarno.HostTest";
    record->runtime = std::make_shared<runtime::Runtime>(
        runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)), *executor);
    record->security = std::make_shared<security::SecurityManager>();
    record->security->add_global_permission({.identifier = "all", .allowed = {"*"}});
    // Needs the runtime and the security manager set above, since both are used while the options
    // are built.
    record->native_ui = std::make_shared<ui::NativeUi>(ui::NativeUi::Options{
        .runtime = executor,
        .framework = std::make_shared<ui::RuntimeWindows>(*record->runtime, record->security),
        .persistence = {.namespace_path = "org.zarno.HostTest"},
    });
    if (!register_window_commands(*record->runtime)) std::abort();
    // The raw pointer has to be taken before the move below, which leaves record null.
    made->host = record.get();
    made->executor = executor;
    install_host(std::move(record));
    return made;
  }();
  return *instance;
}

}  // namespace

Host& HostTest::host() { return *shared().host; }
FakePlatform& HostTest::platform() { return *shared().platform; }
async::Runtime& HostTest::executor() { return *shared().executor; }

runtime::CommandResult HostTest::call(const std::optional<owner::WindowOwner>& caller,
                                      std::string command, json::Value arguments) {
  return executor().block_on(
      host().runtime->invoke({caller, host().security}, std::move(command), std::move(arguments)));
}

void HostTest::SetUp() { platform().reset(); }

void HostTest::TearDown() {
  // Goes through a snapshot because remove_window changes the host's own list. The platform is
  // reset afterwards, so anything noted during the removal is cleared too.
  for (const auto& window : host().snapshot()) remove_window(host(), window->owner.label, false);
  platform().reset();
}

WindowRef HostTest::record(config::WindowConfig entry) {
  // Granted for the window's own label, so the window may call every command whatever its config
  // says.
  host().security->add_window_permission(entry.label, {.identifier = "all", .allowed = {"*"}});
  auto window = must(window_record(*host().runtime, platform(), entry, std::nullopt, false));
  // The lock covers just the append; the record is built before it is taken. The window has no
  // native id yet: a test calls create_windows or stores one.
  std::scoped_lock lock(host().windows_mutex);
  host().windows.push_back(window);
  return window;
}

}  // namespace ravu::host::testing
