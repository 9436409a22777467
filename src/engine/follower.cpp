#include "src/engine/follower.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <mutex>
#include <ranges>
#include <utility>
#include <vector>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/api/replay.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/events.hpp"
#include "src/engine/copies.hpp"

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
constexpr std::size_t kMaxErrorBody = 64 * 1024;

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

// What the follower has told the log about its link to the hosted service. Being offline is
// normal for a mail client, and a fault that keeps coming back says nothing new at each retry:
// each is said once, and the end of it once more; the retries between are debug lines.
class LinkReport {
 public:
  // An attempt failed; `reachable` is the hub's word on whether the service answered at all.
  void failed(const Error& error, bool reachable) {
    auto full = error.full();
    if (!reachable) {
      if (said_ == Said::offline) return log::debug(kTarget, "still offline", {{"why", full}});
      log::warn(kTarget, "offline: the hosted service cannot be reached; retrying",
                {{"why", full}});
      said_ = Said::offline;
    } else {
      if (said_ == Said::fault && full == fault_) {
        return log::debug(kTarget, "still failing", {{"why", full}});
      }
      log::error(kTarget, full);
      said_ = Said::fault;
      fault_ = std::move(full);
    }
  }

  // A connection has completed its first pass: the service can be reached.
  void reached() {
    if (said_ != Said::offline) return;
    log::info(kTarget, "online: the hosted service is reachable again");
    said_ = Said::nothing;
  }

  // The connection follows the event stream: whatever went wrong before is over.
  void following() {
    reached();
    if (said_ != Said::fault) return;
    log::info(kTarget, "following the hosted service again");
    said_ = Said::nothing;
    fault_.clear();
  }

 private:
  static constexpr std::string_view kTarget = "mail mirror";
  enum class Said { nothing, offline, fault };
  Said said_ = Said::nothing;
  std::string fault_;
};

// A connection that ended may have missed changes, and the service may be gone with them: the
// copy is not caught up until the first pass of a later connection has finished.
Result<void> mark_behind(std::string_view bucket_path) {
  auto copy = TRY(server::Bucket::open(bucket_path, kBucketKey));
  return copy.mark_mirror_behind();
}

// The copy's queued actions sent to the hosted service now and every period after, without
// skipping the ticks that fell due while a replay ran.
async::Task<void> replay(server::RemoteContent hosted, std::string bucket_path) {
  auto tick = clock().now();
  for (;;) {
    auto replayed =
        co_await server::api::replay_actions(hosted, bucket_path, std::string(kBucketKey));
    if (!replayed) log::error("mail actions", replayed.error().full());
    tick += kReplayPeriod;
    co_await async::sleep_until(tick);
  }
}

// The arrivals that one complete frame of the hosted stream carries: one for each data line of an
// arrival event, none for any other frame.
Result<std::vector<server::Arrival>> read_arrivals(std::string_view bytes) {
  const auto text = utf8::lossy(bytes);
  std::vector<std::string_view> lines;
  for (auto piece : std::views::split(std::string_view(text), '\n')) {
    std::string_view line(piece.begin(), piece.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  std::vector<server::Arrival> arrivals;
  const bool arrival = std::ranges::any_of(
      lines, [](std::string_view line) { return text::trim_end(line) == "event: arrival"; });
  if (!arrival) return arrivals;
  for (auto line : lines) {
    if (!line.starts_with("data:")) continue;
    arrivals.push_back(TRY(json::read<server::Arrival>(text::trim(line.substr(5)))));
  }
  return arrivals;
}

// The text of a hosted error answer: its "error", or its status.
async::Task<std::string> error_text(http::client::Response response) {
  auto body = co_await response.read_all(kMaxErrorBody);
  if (body) {
    if (auto error = json::read<server::api::ApiErrorBody>(*body)) co_return error->error;
  }
  co_return std::format("status {}", response.status());
}

// Follows the hosted event stream of one connection: a pass once it is open, and a pass for every
// frame with data, its arrivals announced after it. Ends only with why it ended.
async::Task<Error> follow_events(server::RemoteContent remote, Remote target, FollowedCopy copy,
                                 ReplicaMirror* mirror, server::api::HttpReplicaSource* judge,
                                 LinkReport* report) {
  auto events = server::RemoteContent::url(target.url, {"events"});
  if (!events) co_return events.error();
  events->append_query_pair("arrivals", "1");
  auto request = server::RemoteContent::authorized("GET", *std::move(events),
                                                   {.base = target.url, .token = target.token});
  request.headers.set("Accept", "text/event-stream");
  auto sent = co_await remote.send(std::move(request));
  if (!sent) co_return sent.error().context("connect to remote replica /events");
  auto judged = co_await judge->answered(*std::move(sent));
  if (!judged) co_return judged.error();
  auto response = *std::move(judged);
  if (response.status() < 200 || response.status() > 299) {
    co_return Error(co_await error_text(std::move(response)))
        .context("remote replica /events returned an error");
  }
  if (auto pass = co_await mirror->synchronize(); !pass) co_return pass.error();
  report->following();

  std::string buffer;
  std::vector<server::Arrival> pending;
  for (;;) {
    while (auto end = server::sse_frame_end(buffer)) {
      auto arrivals = read_arrivals(std::string_view(buffer).substr(0, end->first));
      if (!arrivals) co_return arrivals.error();
      std::ranges::move(*arrivals, std::back_inserter(pending));
      if (!*server::take_event(buffer)) continue;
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
async::Task<Error> attempt(Remote target, FollowedCopy copy, LinkReport* report) {
  while (target.url.ends_with('/')) target.url.pop_back();
  server::RemoteContent remote(copy.hub);
  if (target.workspace) {
    auto bound = remote.in_workspace(*target.workspace);
    if (!bound) co_return bound.error();
    remote = *std::move(bound);
  }
  remote.configure(target.url, target.token);
  auto source =
      std::make_unique<server::api::HttpReplicaSource>(remote, copy.bucket_path, kBucketKey);
  auto* judge = source.get();
  ReplicaMirror mirror(std::move(source), copy.bucket_path, kBucketKey);
  if (auto pass = co_await mirror.synchronize(); !pass) co_return pass.error();
  if (copy.ready) copy.ready->store(true);
  report->reached();
  complete_catch_ups();

  auto ended = co_await async::first_of(follow_events(remote, target, copy, &mirror, judge, report),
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
                                  std::optional<std::string> workspace,
                                  server::RemoteContent hosted, TargetSender targets) {
  auto sessions = session->subscribe();
  for (;;) {
    auto target = remote_of(sessions.get_and_mark_seen(), workspace);
    if (target) hosted.configure(target->url, target->token);
    if (*targets.borrow() != target) targets.send(std::move(target));
    if (!co_await sessions.changed()) co_return;
  }
}

async::Task<void> follow_mirror(TargetReceiver targets, FollowedCopy copy) {
  auto delay = kFirstRetry;
  LinkReport report;
  for (;;) {
    auto target = targets.get_and_mark_seen();
    if (!target) {
      if (!co_await targets.changed()) co_return;
      continue;
    }
    const auto started = clock().now();
    auto outcome = co_await async::first_of(attempt(*target, copy, &report), interrupted(&targets));
    if (outcome.index() == 1) {
      if (!std::get<1>(outcome)) co_return;
      continue;
    }
    const auto& error = std::get<0>(outcome);
    if (error.is(server::bucket::mirror::HostedRefusal::account_deleted)) {
      if (copy.session_end) copy.session_end->notify_one();
      co_return;
    }
    report.failed(error, copy.hub.snapshot().remote_reachable != false);
    if (auto marked = mark_behind(copy.bucket_path); !marked) {
      log::error("mail mirror", marked.error().full());
    }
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
