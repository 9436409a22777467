#include "src/engine/follower.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <format>
#include <mutex>
#include <print>
#include <ranges>
#include <utility>
#include <vector>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/events.hpp"

namespace zarno::engine {
namespace {

using namespace std::chrono_literals;
using server::bucket::mirror::ReplicaMirror;

constexpr async::Clock::Duration kFirstRetry = 250ms;
constexpr async::Clock::Duration kLongestRetry = 2s;
// A connection that lasted this long before it failed starts the back-off afresh.
constexpr async::Clock::Duration kSteady = 2s;
constexpr async::Clock::Duration kReplayPeriod = 5s;
constexpr async::Clock::Duration kSilence = 10s;
constexpr auto kConnectTimeout = 5s;
constexpr std::size_t kMaxErrorBody = 64 * 1024;
constexpr std::string_view kBucketKey = "device";
constexpr std::string_view kAccountDeleted = "Your Zarno account was deleted. Sign in again.";

// The wake-up that makes a running follower start over, and the catch-ups waiting for the first
// pass of its next connection.
async::Notify& catch_up_signal() {
  static async::Notify signal;
  return signal;
}

struct CatchUps {
  std::mutex mutex;
  std::vector<async::oneshot::Sender<bool>> waiting;
};

CatchUps& catch_ups() {
  static CatchUps list;
  return list;
}

void complete_catch_ups() {
  std::vector<async::oneshot::Sender<bool>> done;
  {
    std::lock_guard hold(catch_ups().mutex);
    done.swap(catch_ups().waiting);
  }
  for (auto& waiter : done) waiter.send(true);
}

std::optional<Remote> remote_of(const std::optional<server::Session>& session,
                                const std::optional<std::string>& workspace) {
  if (!session) return std::nullopt;
  return Remote{.url = session->url, .token = session->access, .workspace = workspace};
}

async::Clock& clock() { return async::Runtime::current()->clock(); }

// Waits for ever; the side of a race that never wins.
async::Task<void> idle() {
  for (;;) co_await async::sleep(std::chrono::hours(24));
}

// The copy's queued actions sent to the hosted service now and every period after, without
// skipping the ticks that fell due while a replay ran.
async::Task<void> replay(CopyClient hosted, std::string bucket_path) {
  if (!hosted.service || !hosted.client) co_return co_await idle();
  auto tick = clock().now();
  for (;;) {
    auto replayed = co_await hosted.service->replay_actions(hosted.client, bucket_path,
                                                            std::string(kBucketKey));
    if (!replayed) std::println(stderr, "mail actions: {}", replayed.error().full());
    tick += kReplayPeriod;
    co_await async::sleep_until(tick);
  }
}

// Why a hosted answer outside 2xx failed; the copy is marked behind first.
async::Task<Error> refused(http::client::Response response, std::string bucket_path) {
  if (auto bucket = server::Bucket::open(bucket_path, kBucketKey)) {
    if (auto marked = bucket->mark_mirror_behind(); !marked) {
      std::println(stderr, "mail mirror: {}", marked.error().full());
    }
  }
  auto body = co_await response.read_all(kMaxErrorBody);
  auto error = body ? json::read<server::api::ApiErrorBody>(*body)
                    : Result<server::api::ApiErrorBody>(fail("no body"));
  if (response.status() == 401 && error && error->code == "account_deleted") {
    co_return Error(HostedError::account_deleted, std::string(kAccountDeleted));
  }
  auto text = error ? error->error : std::format("status {}", response.status());
  co_return Error(std::move(text)).context("remote replica /events returned an error");
}

// What one complete frame of the hosted stream says: the arrivals it carries, when it is an
// arrival event, and whether it had any data line at all.
struct FrameContent {
  std::vector<server::Arrival> arrivals;
  bool has_data = false;
};

Result<FrameContent> read_frame(std::string_view bytes) {
  const auto text = utf8::lossy(bytes);
  std::vector<std::string_view> lines;
  for (auto piece : std::views::split(std::string_view(text), '\n')) {
    std::string_view line(piece.begin(), piece.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  FrameContent content;
  const bool arrival = std::ranges::any_of(
      lines, [](std::string_view line) { return text::trim_end(line) == "event: arrival"; });
  if (arrival) {
    for (auto line : lines) {
      if (!line.starts_with("data:")) continue;
      content.arrivals.push_back(TRY(json::read<server::Arrival>(text::trim(line.substr(5)))));
    }
  }
  std::size_t start = 0;
  while (start <= text.size() && !content.has_data) {
    auto end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    content.has_data = std::string_view(text).substr(start, end - start).starts_with("data:");
    start = end + 1;
  }
  return content;
}

// Follows the hosted event stream of one connection: a pass once it is open, and a pass for every
// frame with data, its arrivals announced after it. Ends only with why it ended.
async::Task<Error> follow_events(std::shared_ptr<const http::client::Client> client,
                                 http::Url events, Remote target, FollowedCopy copy,
                                 ReplicaMirror* mirror) {
  http::client::Request request{.method = "GET", .url = std::move(events)};
  request.headers.set("Authorization", "Bearer " + target.token);
  if (target.workspace) request.headers.set("Zarno-Workspace", *target.workspace);
  request.headers.set("Accept", "text/event-stream");
  auto sent = co_await client->send(std::move(request));
  if (!sent) {
    copy.hub.set_remote_reachable(false);
    co_return sent.error().context("connect to remote replica /events");
  }
  copy.hub.set_remote_reachable(true);
  auto response = *std::move(sent);
  if (response.status() < 200 || response.status() > 299) {
    co_return co_await refused(std::move(response), copy.bucket_path);
  }
  if (auto pass = co_await mirror->synchronize(); !pass) co_return pass.error();

  std::string buffer;
  std::vector<server::Arrival> pending;
  for (;;) {
    while (auto end = server::sse_frame_end(buffer)) {
      auto frame = read_frame(std::string_view(buffer).substr(0, end->first));
      if (!frame) co_return frame.error();
      buffer.erase(0, end->first + end->second);
      std::ranges::move(frame->arrivals, std::back_inserter(pending));
      if (!frame->has_data) continue;
      if (auto pass = co_await mirror->synchronize(); !pass) co_return pass.error();
      for (auto& arrival : pending) copy.hub.announce(std::move(arrival));
      pending.clear();
    }
    auto chunk = co_await async::timeout(kSilence, response.next_chunk());
    if (!chunk) {
      copy.hub.set_remote_reachable(false);
      if (chunk.error().is(async::AsyncError::timed_out)) {
        co_return Error("remote replica /events was silent for ten seconds");
      }
      co_return chunk.error().context("read remote replica /events");
    }
    if (!*chunk) {
      copy.hub.set_remote_reachable(false);
      co_return Error("remote replica /events ended");
    }
    copy.hub.set_remote_reachable(true);
    buffer.append(**chunk);
  }
}

// One connection to the target: the mirror, its first pass, then the event stream beside the
// replay of queued actions. Ends only with why it ended.
async::Task<Error> attempt(Remote target, FollowedCopy copy) {
  std::string base = target.url;
  while (base.ends_with('/')) base.pop_back();
  auto server = http::Url::parse(base + "/");
  if (!server) co_return server.error();
  auto events = *server;
  events.pop_empty_segment();
  if (auto pushed = events.push_segment("events"); !pushed) co_return pushed.error();
  events.append_query_pair("arrivals", "1");

  http::client::ClientSettings settings;
  settings.options.connect_timeout = kConnectTimeout;
  auto client = std::make_shared<const http::client::Client>(std::move(settings));
  ReplicaMirror mirror(std::make_unique<server::api::HttpReplicaSource>(
                           client, *server, target.token, target.workspace),
                       copy.bucket_path, kBucketKey);
  if (auto pass = co_await mirror.synchronize(); !pass) co_return pass.error();
  if (copy.ready) copy.ready->store(true);
  complete_catch_ups();

  auto ended =
      co_await async::first_of(follow_events(client, std::move(events), target, copy, &mirror),
                               replay(copy.hosted, copy.bucket_path));
  if (ended.index() == 0) co_return std::get<0>(std::move(ended));
  co_return Error("the replay of queued actions ended");
}

// True when the target changed (false when its channel closed), or when a catch-up asked the
// follower to start over.
async::Task<bool> interrupted(TargetReceiver* targets) {
  auto woken = co_await async::first_of(targets->changed(), catch_up_signal().notified());
  co_return woken.index() == 1 || std::get<0>(woken);
}

}  // namespace

async::Task<void> session_remotes(std::shared_ptr<server::DeviceSession> session,
                                  std::optional<std::string> workspace, CopyClient hosted,
                                  TargetSender targets) {
  auto sessions = session->subscribe();
  for (;;) {
    auto target = remote_of(sessions.get_and_mark_seen(), workspace);
    if (target && hosted.service && hosted.client) {
      if (auto configured = hosted.service->configure(*hosted.client, target->url, target->token);
          !configured) {
        std::println(stderr, "mail engine: {}", configured.error().full());
      }
    }
    if (*targets.borrow() != target) targets.send(std::move(target));
    if (!co_await sessions.changed()) co_return;
  }
}

async::Task<void> follow_mirror(TargetReceiver targets, FollowedCopy copy) {
  auto delay = kFirstRetry;
  for (;;) {
    auto target = targets.get_and_mark_seen();
    if (!target) {
      if (!co_await targets.changed()) co_return;
      continue;
    }
    const auto started = clock().now();
    auto outcome = co_await async::first_of(attempt(*target, copy), interrupted(&targets));
    if (outcome.index() == 1) {
      if (!std::get<1>(outcome)) co_return;
      continue;
    }
    const auto& error = std::get<0>(outcome);
    if (error.is(HostedError::account_deleted)) {
      if (copy.session_end) copy.session_end->notify_one();
      co_return;
    }
    std::println(stderr, "mail mirror: {}", error.full());
    if (clock().now() - started >= kSteady) delay = kFirstRetry;
    auto slept = co_await async::first_of(async::sleep(delay), targets.changed());
    if (slept.index() == 1 && !std::get<1>(slept)) co_return;
    delay = std::min(delay * 2, kLongestRetry);
  }
}

async::Task<void> catch_up() {
  auto [done, finished] = async::oneshot::channel<bool>();
  {
    std::lock_guard hold(catch_ups().mutex);
    catch_ups().waiting.push_back(std::move(done));
  }
  catch_up_signal().notify_one();
  co_await finished.receive();
}

}  // namespace zarno::engine
