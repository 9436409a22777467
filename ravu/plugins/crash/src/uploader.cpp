/*
 * Sends the files in "pending" to the events URL from a background thread. spawn_uploader ties
 * thread and caller together through a shared WakeChannel; upload_main builds its client and
 * runtime, then alternates between one upload_pending pass and waiting on the channel. A report's
 * state is simply whether its file still exists, so a pass that stops early needs no bookkeeping
 * and the next one starts again from the directory.
 */
#include "ravu/plugins/crash/src/uploader.hpp"

#include <algorithm>
#include <charconv>
#include <thread>
#include <tuple>

#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/log.hpp"
#include "platform/src/thread_name.hpp"

namespace ravu::plugins::crash {
namespace {

namespace client = platform::http::client;

// Where a pending file stands in creation order: its time and its counter, read as numbers, since
// the counter is written without padding ("…-10-…" was made after "…-9-…").
std::tuple<std::uint64_t, std::uint64_t, std::string> creation_order(
    const std::filesystem::path& path) {
  auto name = path.filename().string();
  std::uint64_t time = 0;
  std::uint64_t sequence = 0;
  const char* end = name.data() + name.size();
  // Parsing stops at the first character that isn't a digit: "0000000001700-10-ui_hang.json" gives
  // 1700 and then 10. A name in another form keeps 0 for what couldn't be read and so sorts to the
  // front, among the first to be dropped.
  auto [after_time, time_error] = std::from_chars(name.data(), end, time);
  if (time_error == std::errc() && after_time != end && *after_time == '-') {
    std::from_chars(after_time + 1, end, sequence);
  }
  return {time, sequence, std::move(name)};
}
constexpr std::string_view log_target = "ravu.crash";

void upload_main(std::shared_ptr<WakeChannel> wake, std::filesystem::path crash_dir,
                 std::string events_url, std::string ingest_key, std::chrono::milliseconds delay) {
  // Wake-ups during the delay stay pending in the channel and lead to a second pass after the
  // first.
  std::this_thread::sleep_for(delay);
  std::optional<client::Client> http;
  std::optional<platform::async::Runtime> runtime;
  try {
    http.emplace(client::ClientSettings{.headers = {},
                                        .options = {.total_timeout = std::chrono::seconds(30)}});
  } catch (const std::exception& error) {
    platform::log::error(log_target, "crash upload client", {{"error", error.what()}});
    // Without a client or runtime the thread ends for good; the reports stay on disk for a later
    // start.
    return;
  }
  try {
    runtime.emplace(platform::async::Runtime::Options{.name = "crash-upload", .threads = 0});
  } catch (const std::exception& error) {
    platform::log::error(log_target, "crash upload runtime", {{"error", error.what()}});
    return;
  }
  // The first pass doesn't wait for a wake-up, so reports left by an earlier run go out without a
  // new one being filed.
  do {
    runtime->block_on(upload_pending(*http, crash_dir, events_url, ingest_key));
  } while (wake->wait());
}

}  // namespace

Result<std::unique_ptr<WakeSender>> spawn_uploader(std::filesystem::path crash_dir,
                                                   std::string events_url, std::string ingest_key,
                                                   std::chrono::milliseconds delay) {
  auto channel = std::make_shared<WakeChannel>();
  try {
    // The thread is detached and may outlive the caller, so it gets its own strings and a share in
    // the channel.
    std::thread thread(upload_main, channel, std::move(crash_dir), std::move(events_url),
                       std::move(ingest_key), delay);
    platform::name_thread(thread, "ravu-crash-upload");
    thread.detach();
  } catch (const std::system_error& error) {
    return fail(platform::os_error(error.code().value()));
  }
  return std::make_unique<WakeSender>(std::move(channel));
}

// The strings and the path are taken by value because the coroutine keeps using them after it
// suspends. The client is a reference and must outlive the task, which block_on in upload_main
// sees to.
async::Task<void> upload_pending(const client::Client& http, std::filesystem::path crash_dir,
                                 std::string events_url, std::string ingest_key) {
  std::error_code failure;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(crash_dir / "pending", failure)) {
    if (entry.path().extension() == ".json") paths.push_back(entry.path());
  }
  if (failure) {
    platform::log::error(log_target, "reading pending crash reports",
                         {{"error", failure.message()}});
    co_return;
  }
  // Oldest first matters twice: the trimming below removes from the front, and a pass that breaks
  // off has sent the oldest.
  std::ranges::sort(paths, {}, creation_order);
  // With 18 files the two oldest are deleted and 16 remain.
  while (paths.size() > pending_limit) {
    remove_report(paths.front());
    paths.erase(paths.begin());
  }
  auto url = platform::http::Url::parse(events_url);
  for (const auto& path : paths) {
    auto body = platform::files::read(path);
    if (!body) {
      platform::log::error(log_target, "reading crash report", {{"error", body.error().full()}});
      // An unreadable file is skipped and kept, so it doesn't hold up the reports behind it.
      continue;
    }
    // Checked inside the loop, so a bad URL is logged when there is a report to send and not on
    // empty passes.
    if (!url) {
      platform::log::warn(log_target, "crash upload deferred", {{"error", url.error().full()}});
      co_return;
    }
    client::Request request{
        .method = "POST", .url = *url, .headers = {}, .body = *std::move(body), .options = {}};
    request.headers.set("Authorization", "Bearer " + ingest_key);
    request.headers.set("Content-Type", "application/json");
    auto answer = co_await http.send(std::move(request));
    if (!answer) {
      platform::log::warn(log_target, "crash upload deferred", {{"error", answer.error().full()}});
      co_return;
    }
    const auto status = answer->status();
    // 429 and, say, 503 can pass with time, so the file stays. Other answers fall through to the
    // removal, a 400 just like a 200, since a refused report would otherwise be sent again on each
    // pass.
    if (status == 429 || (status >= 500 && status <= 599)) {
      platform::log::warn(log_target, "crash upload deferred",
                          {{"status", std::to_string(status)}});
      co_return;
    }
    remove_report(path);
  }
}

}  // namespace ravu::plugins::crash
