/*
 * Runs a complete engine against the demo service and follows a device through signing in,
 * mirroring, going offline, coming back and stopping. Each test starts the service first, since
 * signing in and the workspace list use its address. Local requests go through the engine's
 * router, while hosted ones go to the service directly, so the two sides can be compared. An
 * observer in the service records the requests that arrive, and the tests use that record to show
 * what was sent and how often.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/percent.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/read_records.hpp"
#include "src/engine/app.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/sign_in.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::engine {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kServiceToken = "demo-service-token";

// Polls until the condition holds, for at most the limit; says whether it came to hold.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  // The deadline is fixed once, so the time the condition itself takes counts towards the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The demo service as the hosted service, and an engine on an empty data directory.
class HostedTest : public testing::Test {
 protected:
  void start_service(std::uint16_t port, std::optional<std::uint64_t> scale = std::nullopt) {
    // Called while the service handles a request, on a thread other than the test's, so the list
    // is guarded by the mutex.
    const auto observe = [this](std::string_view method, std::string_view path) {
      std::lock_guard hold(seen_mutex_);
      seen_.push_back(std::format("{} {}", method, path));
    };
    // The data directory belongs to the fixture, so a service started a second time finds what the
    // first one stored.
    service_.emplace(
        must(demo_service::Service::start(service_runtime_, {.port = port,
                                                             .token = std::string(kServiceToken),
                                                             .data = service_data_.path(),
                                                             .scale = scale,
                                                             .observer = observe})));
    base_ = std::format("http://127.0.0.1:{}", service_->port());
  }

  // The requests that reached the service since the last call, as "METHOD path", leaving out
  // those this test itself sends.
  std::vector<std::string> seen_since() {
    // Empties the record as it reads it, so each call covers the time since the one before. The
    // filter goes by text: if the test sent "GET /x" in that time, an equal request from the
    // engine is left out as well.
    std::lock_guard hold(seen_mutex_);
    std::vector<std::string> out;
    for (auto& request : seen_) {
      if (!own_.contains(request)) out.push_back(std::move(request));
    }
    seen_.clear();
    own_.clear();
    return out;
  }

  http::client::Response hosted_get(std::string path) {
    {
      std::lock_guard hold(seen_mutex_);
      // Entered before sending, because the observer may run before the answer is back. The query
      // is cut off: "/files?offset=0" is noted as "/files", and a path without a query stays
      // whole.
      own_.insert(std::format("GET {}", path.substr(0, path.find('?'))));
    }
    http::client::Request request{.url = must(http::Url::parse(base_ + path))};
    request.headers.set("Authorization", std::format("Bearer {}", kServiceToken));
    // Redirects are not followed, since signing in has to read the "location" header itself.
    request.options.max_redirects = 0;
    return must(caller_.block_on(client_.send(std::move(request))));
  }

  std::string hosted_body(std::string path) {
    auto response = hosted_get(std::move(path));
    // 1 << 24 allows a body of up to 16 MiB.
    return must(caller_.block_on(response.read_all(1 << 24)));
  }

  // Signs in the way the desktop does: the browser's authorisation request, its callback's
  // code, and the code exchanged for the device's tokens.
  void sign_in(Engine& engine) {
    const auto pending = must(session::pending());
    const session::Endpoints endpoints{.provider = base_, .resource = base_};
    // The authorisation address is absolute and hosted_get puts the base in front again, so the
    // base is removed here first.
    auto redirect =
        hosted_get(session::authorize_url(endpoints, pending, false).substr(base_.size()));
    // The state made at the start must come back in the callback; the code is accepted only along
    // with it.
    const auto code =
        must(session::callback_code(*redirect.headers().get("location"), pending.state));
    // The verifier from the same pending sign-in goes with the code, which ties the exchange to
    // the request that began it.
    must(caller_.block_on(engine.handle()->session->sign_in(
        base_, base_, std::string(session::kClientId), std::string(session::kRedirectUri), code,
        pending.verifier)));
  }

  // The request pipeline's workspace list, as far as the initialisation needs it.
  app::App::WorkspaceList workspace_list() {
    // The lambda captures the fixture and is itself a coroutine, so both must outlive the call;
    // the app is only given it inside a block_on.
    return [this]() -> async::Task<Result<server::api::WorkspacesResponse>> {
      http::client::Request request{.url = must(http::Url::parse(base_ + "/workspaces"))};
      request.headers.set("Authorization", std::format("Bearer {}", kServiceToken));
      auto response = CO_TRY(co_await client_.send(std::move(request)));
      auto body = CO_TRY(co_await response.read_all(1 << 20));
      // The error body is tried first, so a refusal is passed on with its own text and not as a
      // failure to read the list.
      if (auto refused = json::read<server::api::ApiErrorBody>(body))
        co_return fail(refused->error);
      co_return json::read<server::api::WorkspacesResponse>(body);
    };
  }

  std::unique_ptr<app::App> app_for(Engine& engine) {
    auto& local = *engine.handle();
    return std::make_unique<app::App>(app::App::Parts{.router = local.router(),
                                                      .session = local.session,
                                                      .copies = local.copies,
                                                      .hosted_base = base_});
  }

  HttpResponse local(Engine& engine, std::string method, std::string path) {
    return must(caller_.block_on(engine.handle()->router().request(
        std::move(method), std::move(path), std::nullopt, false)));
  }
  HttpResponse local_get(Engine& engine, std::string path) {
    return local(engine, "GET", std::move(path));
  }

  // Signs in on a fresh engine and waits for its copy of the workspace.
  Engine mirrored() {
    // Needs a running service. The app is used only to choose the workspace and goes away at the
    // return, while the engine keeps mirroring.
    auto engine = must(Engine::launch(data_.path()));
    sign_in(engine);
    auto app = app_for(engine);
    must(caller_.block_on(app->initialize_workspace(workspace_list())));
    EXPECT_TRUE(eventually([&] { return engine.handle()->copies->ready(); }));
    return engine;
  }

  // Guards the two collections below. All three are declared before the service and so outlive it
  // and its observer.
  std::mutex seen_mutex_;
  std::vector<std::string> seen_;
  std::set<std::string> own_;
  TempDir service_data_;
  TempDir data_;
  async::Runtime service_runtime_{{.name = "hosted", .threads = 2}};
  async::Runtime caller_{{.name = "caller", .threads = 0}};
  http::client::Client client_;
  std::optional<demo_service::Service> service_;
  std::string base_;
};

TEST_F(HostedTest, AFreshDeviceMirrorsItsWorkspaceReadsItOfflineAndReconnectsByItself) {
  start_service(0);
  // Noted before the stop: the engine keeps the address from signing in, so the service must come
  // back on the same port.
  const auto port = service_->port();
  auto engine = must(Engine::launch(data_.path()));
  sign_in(engine);
  auto app = app_for(engine);
  must(caller_.block_on(app->initialize_workspace(workspace_list())));
  EXPECT_TRUE(app->single_workspace());
  EXPECT_TRUE(app->can_write());
  // The only workspace is used through the copy without an id, shown here as the empty string.
  EXPECT_EQ(app->selected_workspace_id(), "");

  auto& local = *engine.handle();
  ASSERT_TRUE(eventually([&] { return local.copies->ready(); }));
  const auto hosted_inbox = hosted_body("/workflow/views/inbox");
  // The bodies are compared as text, so the device must give the same answer as the service, down
  // to the order of the fields.
  EXPECT_EQ(local_get(engine, "/workflow/views/inbox").body.as_string(), hosted_inbox);
  EXPECT_NE(hosted_inbox.find("\"rows\":[{"), std::string::npos) << "the demo inbox has mail";

  service_->stop();
  service_.reset();
  // Waits until the engine itself has noticed the loss, so that the read below is truly an offline
  // one.
  ASSERT_TRUE(eventually([&] { return local.hub.snapshot().remote_reachable == false; }));
  const auto offline = local_get(engine, "/workflow/views/inbox");
  EXPECT_EQ(offline.status, 200);
  EXPECT_EQ(offline.body.as_string(), hosted_inbox);

  start_service(port);
  EXPECT_TRUE(eventually([&] { return local.hub.snapshot().remote_reachable == true; }));
  engine.stop();
}

TEST_F(HostedTest, AGestureMadeOfflineSucceedsAndIsReplayedWhenTheServiceReturns) {
  start_service(0);
  const auto port = service_->port();
  auto engine = mirrored();
  auto& hub = engine.handle()->hub;
  auto inbox = must(json::read<server::api::ViewPage>(
      local_get(engine, "/workflow/views/inbox").body.as_string()));
  ASSERT_FALSE(inbox.rows.empty());
  // The message id is encoded as one path segment, since it may hold characters that mean
  // something else in a path.
  const auto thread =
      "/threads/" + percent::encode(inbox.rows.front().message_id, percent::segment);

  service_->stop();
  service_.reset();
  ASSERT_TRUE(eventually([&] { return hub.snapshot().remote_reachable == false; }));
  // The gesture must succeed on the device alone and show in the thread at once.
  const auto pinned = local(engine, "POST", thread + "/pin");
  EXPECT_LT(pinned.status, 300) << pinned.body.as_string();
  EXPECT_TRUE(
      must(json::read<server::api::ThreadResponse>(local_get(engine, thread).body.as_string()))
          .pinned);
  EXPECT_NE(local_get(engine, "/actions").body.as_string(), "[]") << "the gesture waits";

  // The result is thrown away: the call clears the record, so that the count below starts with the
  // service's return.
  seen_since();
  start_service(port);
  // The limit is longer here because the engine must first find the service again and then replay.
  // The polling requests are the test's own and are filtered out of the record.
  EXPECT_TRUE(eventually(
      [&] { return must(json::read<server::api::ThreadResponse>(hosted_body(thread))).pinned; },
      60s));
  EXPECT_TRUE(eventually([&] { return local_get(engine, "/actions").body.as_string() == "[]"; }));
  // Give a second delivery the time to come, had there been one.
  std::this_thread::sleep_for(500ms);
  const auto seen = seen_since();
  // One batch for one gesture; a second would mean that it was delivered again after it had been
  // accepted.
  EXPECT_EQ(std::ranges::count(seen, "POST /batch"), 1) << testing::PrintToString(seen);
  engine.stop();
}

TEST_F(HostedTest, ListsAreReadOnTheDeviceAndAThreadsBodiesAreFetchedOnce) {
  start_service(0);
  auto engine = mirrored();
  const auto inbox = must(json::read<server::api::ViewPage>(
      local_get(engine, "/workflow/views/inbox").body.as_string()));
  ASSERT_FALSE(inbox.rows.empty());
  const auto thread =
      "/threads/" + percent::encode(inbox.rows.front().message_id, percent::segment);
  // Only the mirror's own traffic may reach the service while lists are read.
  const auto mirror_traffic = [](const std::string& request) {
    return request.starts_with("GET /replica/") || request.starts_with("GET /events");
  };
  // Gives requests still under way after mirroring time to arrive before the record is cleared.
  std::this_thread::sleep_for(300ms);
  seen_since();
  // Three rounds of four lists make twelve reads, none of which may reach the service.
  for (int round = 0; round < 3; ++round) {
    for (auto path : {"/workflow/views/inbox", "/workflow/counts", "/files?offset=0&limit=500",
                      "/screener/out?offset=0&limit=1"}) {
      EXPECT_EQ(local_get(engine, path).status, 200) << path;
    }
  }
  auto requests = seen_since();
  std::erase_if(requests, mirror_traffic);
  EXPECT_TRUE(requests.empty()) << testing::PrintToString(requests);

  // Asks for the bodies through the engine and reads the thread from the reply, so each call is
  // one full request.
  const auto hydrated = [&] {
    const auto reply = local(engine, "POST", thread + "/bodies");
    EXPECT_EQ(reply.status, 200) << reply.body.as_string();
    return must(json::read<server::api::ThreadResponse>(reply.body.as_string()));
  };
  EXPECT_TRUE(hydrated().messages.front().body_available);
  // The second call must find the bodies on the device; the count below shows one fetch for the
  // two calls.
  EXPECT_TRUE(hydrated().messages.front().body_available);
  requests = seen_since();
  EXPECT_EQ(std::ranges::count(requests, "GET " + thread), 1) << testing::PrintToString(requests);

  service_->stop();
  service_.reset();
  // With the service gone, the bodies can only come from what the first call stored.
  const auto offline =
      must(json::read<server::api::ThreadResponse>(local_get(engine, thread).body.as_string()));
  EXPECT_TRUE(offline.messages.front().body_available);
  EXPECT_TRUE(offline.messages.front().body_text || offline.messages.front().body_html);
  engine.stop();
}

TEST_F(HostedTest, StoppingTheEngineInMidSnapshotIsPrompt) {
  start_service(0, 1500);
  auto engine = must(Engine::launch(data_.path()));
  sign_in(engine);
  // Selected directly and not through mirrored(), which would wait until the copy is ready and so
  // miss the snapshot under way.
  must(caller_.block_on(engine.handle()->copies->select(std::nullopt)));
  const auto bucket = (data_ / "zarno.db").string();
  bool snapshot_done = false;
  ASSERT_TRUE(eventually([&] {
    // A separate reader watches the store while the engine writes it. Until it can be opened, the
    // attempt fails and the next poll tries again.
    auto reader = server::Bucket::open_replica_reader(bucket, kBucketKey);
    if (!reader) return false;
    auto progress = reader->mirror_progress();
    // Three cases mean "not yet": the progress could not be read, there is none, or nothing has
    // been retained so far.
    if (!progress || !*progress || (*progress)->retained == 0) return false;
    // Taken from the same reading that ends the wait, so it describes the moment just before the
    // stop and not a later one.
    snapshot_done = (*progress)->metadata_complete;
    return true;
  }));
  // Were the snapshot already complete, the time measured below would say nothing about
  // interrupting it.
  EXPECT_FALSE(snapshot_done) << "the engine should stop while the snapshot is still coming";
  const auto started = std::chrono::steady_clock::now();
  engine.stop();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace zarno::engine
