/*
 * Checks the application's embedded capability document against a table of hosted requests and a
 * set of commands. For each test the fixture fills in the document's placeholders, parses it and
 * merges it, with a registry of known permissions, into a new SecurityManager that the test then
 * queries. The request table serves two tests: each row must pass from each of four windows, and
 * must fail once the host, scheme, port, window or header set is changed. A row added to the table
 * is picked up by both.
 */
#include <algorithm>
#include <format>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/security/application-capability.json.hpp"
#include "ravu/core/security/capability.hpp"
#include "ravu/core/security/fs_commands.hpp"
#include "ravu/plugins/dialog/src/dialog_plugin.hpp"
#include "ravu/plugins/http/src/http_plugin.hpp"
#include "ravu/plugins/notification/src/permissions.hpp"
#include "ravu/plugins/opener/src/opener_plugin.hpp"
#include "ravu/plugins/os/src/os_plugin.hpp"
#include "ravu/plugins/push/src/push_plugin.hpp"
#include "ravu/plugins/single-instance/src/permissions.hpp"
#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"

namespace ravu::capability {
namespace {

// This value ends in a slash and the other two do not. fill_placeholders does not double the slash
// when the text after the placeholder starts with one.
constexpr std::string_view service = "https://api.zarno.test/";
constexpr std::string_view sign_in = "https://id.zarno.test";
constexpr std::string_view update = "https://get.zarno.test";

// The registry as the application's start-up fills it: the built-ins, the file-system set, the
// sets of the plug-ins without commands yet, each plug-in's own, and the application's commands.
PermissionRegistry application_registry() {
  PermissionRegistry registry;
  must(registry.add_built_ins());
  // The descriptors are gathered in one list and registered together below, after the built-ins.
  // add_descriptor refuses an identifier that is already present, so a clash between two plug-ins
  // or with a built-in comes to light there.
  std::vector<PermissionDescriptor> descriptors = fs::permission_descriptors();
  std::ranges::move(plugins::notification::permission_descriptors(),
                    std::back_inserter(descriptors));
  std::ranges::move(plugins::single_instance::permission_descriptors(),
                    std::back_inserter(descriptors));
  // The plug-ins are constructed for their permission lists alone. They live until the function
  // returns, so the pointers taken below stay valid throughout the loop.
  plugins::dialog::DialogPlugin dialog;
  plugins::http::HttpPlugin http;
  plugins::opener::OpenerPlugin opener;
  plugins::os::OsPlugin os;
  plugins::push::PushPlugin push;
  plugins::web_authentication::WebAuthenticationPlugin web_authentication;
  // The element type is spelled out because the six addresses have different types, from which no
  // common list type could be deduced.
  for (const plugin::Plugin* plugin : std::initializer_list<const plugin::Plugin*>{
           &dialog, &http, &opener, &os, &push, &web_authentication}) {
    std::ranges::move(plugin->permissions(), std::back_inserter(descriptors));
  }
  // Each descriptor is moved into the registry, so the list must not be read after this loop.
  for (auto& descriptor : descriptors) must(registry.add_descriptor(std::move(descriptor)));
  // A command is registered under "app:allow-" plus its name, so zarno_engine becomes
  // app:allow-zarno_engine, the identifier a capability has to use to grant it.
  for (auto command : {"zarno_engine", "zarno_session", "zarno_session_set", "zarno_minimize"}) {
    must(registry.add_app_command(command));
  }
  return registry;
}

// GoogleTest builds a new fixture for each test, so SetUp runs the whole path from document to
// manager again and no grants carry over.
class ApplicationCapability : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<Placeholder> values{{"service", service}, {"sign_in", sign_in}, {"update", update}};
    // Filling comes before parsing because it works on the JSON text; the parser then sees
    // complete URLs in the scopes.
    std::string document = must(fill_placeholders(embedded::application_capability_json, values));
    std::vector<Capability> capabilities{must(parse_capability(document))};
    // The platform is fixed, so the grants do not depend on the machine that runs the test. A
    // permission the registry does not know makes the merge fail, which is why
    // application_registry has to cover what the document names.
    must(merge_capabilities(manager_, capabilities, Platform::linux_os, application_registry(),
                            scope_path_resolver("com.bostrel.zarno")));
  }

  // The manager answers with a pointer to a scope, which turns into a bool here: null means
  // refused. The headers are names without their values.
  bool admits(std::string_view window, std::string_view url, std::string_view method,
              std::vector<std::string> headers) const {
    return manager_.validate_http_request_for_kind(window, "http", url, method, headers);
  }

  // Filled by SetUp and only queried by the tests.
  security::SecurityManager manager_;
};

// A request of the desktop's API client or of its windows to the hosted service.
struct Hosted {
  // The path is already percent-encoded, may carry a query and starts with a slash, since the
  // tests append it to a base URL as it stands.
  const char* method;
  const char* path;
};

// Every hosted path that the client and the windows reach through the HTTP plug-in; the device's
// own paths (its sync status, action queue, storage and replica state) never leave the process.
constexpr Hosted hosted_requests[] = {
    {"GET", "/workflow"},
    {"GET", "/workflow/counts"},
    {"GET", "/workflow/views/inbox?offset=0&limit=500"},
    {"GET", "/workflow/views/inbox/counts"},
    {"GET", "/accounts"},
    {"GET", "/accounts/work"},
    {"GET", "/identities"},
    {"GET", "/rules"},
    {"GET", "/tags"},
    {"GET", "/threads/t%2F1"},
    {"GET", "/messages/m1"},
    {"GET", "/messages/m1/attachments/2"},
    {"GET", "/search?q=from%3Aann&offset=500&limit=500"},
    {"GET", "/files?offset=0&limit=500"},
    {"GET", "/files?filter=report&offset=0&limit=500"},
    {"GET", "/screener/out?offset=0&limit=1"},
    {"GET", "/screener/out?filter=ann&offset=0&limit=500"},
    {"GET", "/drafts"},
    {"GET", "/settings"},
    {"GET", "/people"},
    {"GET", "/assistants"},
    {"GET", "/assistants/c1/permissions"},
    {"GET", "/assistant-approvals"},
    {"GET", "/assistant-activity?limit=25&offset=0"},
    {"GET", "/assistant-activity?limit=25&offset=25&client=c1"},
    {"GET", "/events?sync=1"},
    {"GET", "/events?sync=1&approvals=1"},
    {"POST", "/threads/t1/bodies"},
    {"POST", "/threads/t1/seen"},
    {"POST", "/threads/t1/unseen"},
    {"POST", "/threads/t1/pin"},
    {"POST", "/threads/t1/unpin"},
    {"POST", "/threads/t1/move"},
    {"POST", "/messages/m1/read"},
    {"POST", "/messages/m1/trash"},
    {"POST", "/messages/m1/delete"},
    {"POST", "/screen"},
    {"POST", "/state"},
    {"POST", "/route"},
    {"POST", "/notes"},
    {"POST", "/rename"},
    {"POST", "/send"},
    {"POST", "/batch"},
    {"POST", "/people"},
    {"POST", "/accounts"},
    {"POST", "/accounts/work/identities"},
    {"POST", "/rules"},
    {"POST", "/rules/r1/apply"},
    {"POST", "/views"},
    {"POST", "/spaces"},
    {"POST", "/push/devices"},
    {"POST", "/assistant-approvals/7/approve"},
    {"POST", "/assistant-approvals/7/deny"},
    {"POST", "/assistant-activity/7/undo"},
    {"PUT", "/drafts/d1"},
    {"PUT", "/rules/r1"},
    {"PUT", "/settings"},
    {"PUT", "/assistants/c1/permissions"},
    {"PATCH", "/people/p1"},
    {"PATCH", "/accounts/work"},
    {"PATCH", "/identities/i1"},
    {"PATCH", "/views/later"},
    {"PATCH", "/spaces/home"},
    {"PATCH", "/workspace"},
    {"DELETE", "/drafts/d1"},
    {"DELETE", "/rules/r1"},
    {"DELETE", "/people/p1"},
    {"DELETE", "/accounts/work"},
    {"DELETE", "/identities/i1"},
    {"DELETE", "/views/later"},
    {"DELETE", "/spaces/home"},
    {"DELETE", "/assistants/c1"},
    {"DELETE", "/push/devices/tok%2Fen"},
    {"DELETE", "/me"},
};

// Names the headers that go with a table row. POST, PUT and PATCH rows get Content-Type as a third
// name; GET and DELETE rows stay at two.
std::vector<std::string> headers_for(std::string_view method) {
  std::vector<std::string> headers{"Authorization", "Zarno-Workspace"};
  if (method != "GET" && method != "DELETE") headers.push_back("Content-Type");
  return headers;
}

TEST_F(ApplicationCapability, AdmitsEveryHostedRequestOfTheDesktopFromEachWindow) {
  for (std::string_view window : {"main", "compose", "settings", "mobile"}) {
    for (const Hosted& request : hosted_requests) {
      std::string url = std::format("https://api.zarno.test{}", request.path);
      EXPECT_TRUE(admits(window, url, request.method, headers_for(request.method)))
          << window << " " << request.method << " " << url;
    }
    // These requests stand apart from the table because their headers differ: the workspace list
    // goes without Zarno-Workspace, the token request carries just Content-Type, and the update
    // check has none.
    EXPECT_TRUE(admits(window, "https://api.zarno.test/workspaces", "GET", {"Authorization"}));
    EXPECT_TRUE(
        admits(window, "https://id.zarno.test/auth/oauth2/token", "POST", {"Content-Type"}));
    EXPECT_TRUE(admits(window, "https://get.zarno.test/latest.json", "GET", {}));
  }
}

TEST_F(ApplicationCapability, RefusesOtherHostsHeadersAndWindows) {
  for (const Hosted& request : hosted_requests) {
    std::vector<std::string> headers = headers_for(request.method);
    for (std::string_view base :
         {"https://other.test", "http://api.zarno.test", "https://api.zarno.test:8443"}) {
      std::string url = std::format("{}{}", base, request.path);
      EXPECT_FALSE(admits("main", url, request.method, headers)) << url;
    }
    std::string url = std::format("https://api.zarno.test{}", request.path);
    // The extra header goes into a copy because the check for the "preview" window below needs the
    // plain set, so that the window is the one thing that changed.
    std::vector<std::string> with_cookie = headers;
    with_cookie.push_back("Cookie");
    EXPECT_FALSE(admits("main", url, request.method, with_cookie)) << url;
    EXPECT_FALSE(admits("preview", url, request.method, headers)) << url;
  }
  // Each of these is close to an admitted request. /settings passes for GET and PUT but not
  // DELETE, the token URL passes with Content-Type but not Authorization, and /threads/t1/bodies
  // passes without the extra segment.
  EXPECT_FALSE(admits("main", "https://api.zarno.test/settings", "DELETE", {}));
  EXPECT_FALSE(
      admits("main", "https://id.zarno.test/auth/oauth2/token", "POST", {"Authorization"}));
  EXPECT_FALSE(admits("main", "https://api.zarno.test/threads/t1/bodies/x", "POST", {}));
}

TEST_F(ApplicationCapability, RefusesPathsThatClimbOutOfTheirScope) {
  // Most of these have the shape of an admitted path but lead elsewhere once resolved. In the
  // fifth, %2F decodes to a slash, giving /accounts/work/../../identities; the two ".." segments
  // cancel "work" and "accounts", leaving /identities, which is not a POST row of the table. The
  // last one holds an escape that cannot be decoded.
  for (auto [method, path] : {
           Hosted{"POST", "/accounts/../identities"},
           Hosted{"POST", "/accounts/%2e%2e/identities"},
           Hosted{"POST", "/rules/../apply"},
           Hosted{"DELETE", "/drafts/.."},
           Hosted{"POST", "/accounts/work%2F..%2F..%2Fidentities"},
           Hosted{"POST", "/accounts/%zz/identities"},
       }) {
    std::string url = std::format("https://api.zarno.test{}", path);
    EXPECT_FALSE(admits("main", url, method, headers_for(method))) << method << " " << url;
  }
}

TEST_F(ApplicationCapability, AdmitsTheLoopbackAddressButNotItsName) {
  // Calls the manager directly instead of admits, because the limits of the returned scope are
  // checked as well.
  const auto* scope =
      manager_.validate_http_request_for_kind("main", "http", "http://127.0.0.1:4523/workflow",
                                              "GET", std::vector<std::string>{"Authorization"});
  // Must stop the test on null, since the scope is dereferenced next.
  ASSERT_TRUE(scope);
  EXPECT_TRUE(scope->allow_loopback);
  // 10 * 1024 * 1024 bytes, the same limit a scope gets when its entry sets none.
  EXPECT_EQ(scope->max_response_size, 10485760u);
  EXPECT_TRUE(admits("compose", "http://127.0.0.1:4523/drafts/d1", "PUT", headers_for("PUT")));
  // Window, port, path, method and header match the first request of this test, so the host name
  // alone decides.
  EXPECT_FALSE(admits("main", "http://localhost:4523/workflow", "GET", {"Authorization"}));
}

TEST_F(ApplicationCapability, GrantsTheCommandsOfTheFourWindowsOnly) {
  for (std::string_view window : {"main", "compose", "settings", "mobile"}) {
    // The list mixes the application's own commands with those of the built-ins, the file-system
    // set and several plug-ins, so leaving one source out of the grants shows up here.
    for (std::string_view command :
         {"zarno_engine", "zarno_minimize", "__window:show", "event:listen", "nativeview:create",
          "notification:send", "single-instance:acquire", "http:open-event-stream",
          "push:get-token", "fs:write_file", "fs:remove", "notification:get-settings",
          "single-instance:is-locked"}) {
      EXPECT_TRUE(manager_.validate_command_for_window(window, command)) << window << command;
    }
    // These two are refused even in the windows that hold the grants above, so a window's grants
    // do not open a whole command family.
    EXPECT_FALSE(manager_.validate_command_for_window(window, "__window:open_devtools"));
    EXPECT_FALSE(manager_.validate_command_for_window(window, "notification:schedule"));
  }
  EXPECT_FALSE(manager_.validate_command_for_window("preview", "zarno_engine"));
  // Without a window there is nothing to tie the request to, and grants made to named windows do
  // not count.
  EXPECT_FALSE(manager_.validate_command("zarno_engine"));
}

}  // namespace
}  // namespace ravu::capability
