#include "tools/bench/src/works.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <functional>
#include <string>

#include "platform/src/http/client/client.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr std::string_view kToken = "bench";
// The sender that the screening work screens, one the seed leaves pending, and the one the routing
// work routes, which the seed lets in.
constexpr std::uint64_t kScreenedSender = 0;
constexpr std::uint64_t kRoutedSender = 2;
constexpr std::size_t kMostRounds = 41;
constexpr std::size_t kFewestRounds = 5;
constexpr auto kBudget = std::chrono::seconds(6);

// A client of the service that takes every answer but a success as a failure.
class Api {
 public:
  Api(async::Runtime& runtime, std::uint16_t port) : runtime_(runtime), port_(port) {}

  Result<std::string> call(std::string method, std::string_view target, std::string body = {},
                           std::string_view type = "application/json") {
    http::client::Request request{
        .method = std::move(method),
        .url = TRY(http::Url::parse(std::format("http://127.0.0.1:{}{}", port_, target))),
        .body = std::move(body),
        .options = {.proxy = http::client::Proxy::none()},
    };
    request.headers.add("authorization", std::format("Bearer {}", kToken));
    if (!request.body.empty()) request.headers.add("content-type", std::string(type));
    return runtime_.block_on([](const http::client::Client& client,
                                http::client::Request request) -> async::Task<Result<std::string>> {
      auto response = CO_TRY(co_await client.send(std::move(request)));
      auto body = CO_TRY(co_await response.read_all(64 << 20));
      if (response.status() >= 300) {
        co_return fail(std::format("answered {}: {}", response.status(), body));
      }
      co_return body;
    }(client_, std::move(request)));
  }

 private:
  async::Runtime& runtime_;
  std::uint16_t port_;
  http::client::Client client_;
};

// What a work is given: the client, the size of the mail and the number of the round, which
// gestures use to pick a conversation that no earlier round has touched.
struct Round {
  Api& api;
  std::uint64_t size;
  std::size_t number;
};
using Timed = std::function<Result<std::string>(const Round&)>;

Result<double> median_ms(const Timed& work, Api& api, std::uint64_t size) {
  TRY(work(Round{api, size, 0}));
  std::vector<double> times;
  const auto start = steady_clock::now();
  while (times.size() < kMostRounds &&
         (times.size() < kFewestRounds || steady_clock::now() - start < kBudget)) {
    const auto before = steady_clock::now();
    TRY(work(Round{api, size, times.size() + 1}));
    times.push_back(
        std::chrono::duration<double, std::milli>(steady_clock::now() - before).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// A message of its own for each round of a work: works with offsets apart by less than seven never
// meet, and none of them meets a pin of the prepared mail within the rounds that are run.
std::string untouched(const Round& round, std::uint64_t offset) {
  return server::demo::scale_message_id((offset + round.number * 7) % round.size);
}

// A raw message of about 3 KB, new in every round.
std::string raw_arrival(const Round& round) {
  std::string body;
  while (body.size() < 2900) {
    body +=
        "A line of an arriving message, long enough to make the whole of it three kilobytes.\r\n";
  }
  return std::format(
      "From: Arrival Sender <arrival@bench.test>\r\nTo: personal@demo.test\r\n"
      "Subject: Arrival {}\r\nMessage-ID: <bench-arrival-{}-{}@bench.test>\r\n"
      "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n\r\n{}",
      round.number, round.number, steady_clock::now().time_since_epoch().count(), body);
}

// The timed works, in the order of `works`; an empty one has no route to time.
std::vector<Timed> timed_works() {
  return {
      [](const Round& r) { return r.api.call("GET", "/workflow/views/inbox?limit=40"); },
      [](const Round& r) { return r.api.call("GET", "/workflow/counts"); },
      [](const Round& r) { return r.api.call("GET", "/threads/" + untouched(r, 20)); },
      [](const Round& r) {
        // The number of a generated message is a word of its subject and body alone.
        return r.api.call("GET", std::format("/search?q={}&limit=40", r.size / 2 + 1));
      },
      [](const Round& r) {
        return r.api.call("POST", std::format("/threads/{}/seen", untouched(r, 21)));
      },
      [](const Round& r) {
        return r.api.call("POST", std::format("/threads/{}/pin", untouched(r, 22)));
      },
      [](const Round& r) {
        return r.api.call("POST", std::format("/threads/{}/move", untouched(r, 23)),
                          R"({"view":"reading"})");
      },
      [](const Round& r) {
        return r.api.call(
            "GET", std::format("/workflow/views/inbox?limit=500&offset={}", r.size * 45 / 100));
      },
      [](const Round& r) {
        return r.api.call("GET", std::format("/search?q={}&limit=40", kCommonWord));
      },
      [](const Round& r) {
        return r.api.call("POST", "/screen",
                          std::format(R"({{"sender":"{}","verdict":"{}"}})",
                                      server::demo::scale_sender(kScreenedSender),
                                      r.number % 2 == 0 ? "in" : "out"));
      },
      [](const Round& r) {
        return r.api.call("POST", "/route",
                          std::format(R"({{"sender":"{}","view":"{}"}})",
                                      server::demo::scale_sender(kRoutedSender),
                                      r.number % 2 == 0 ? "reading" : "records"));
      },
      [](const Round& r) { return r.api.call("POST", "/__receive", raw_arrival(r), "text/plain"); },
  };
}

// Bytes of a bucket file and its log.
std::uintmax_t bucket_bytes(const fs::path& path) {
  std::uintmax_t bytes = 0;
  for (const auto* suffix : {"", "-wal"}) {
    std::error_code error;
    const auto size = fs::file_size(path.string() + suffix, error);
    if (!error) bytes += size;
  }
  return bytes;
}

// A device's first mirror of the whole workspace, over HTTP from the service on `port`, into a
// new copy at `copy`: how long the pass took and how many megabytes the copy holds.
Result<std::pair<double, double>> first_mirror(async::Runtime& runtime, std::uint16_t port,
                                               const fs::path& copy) {
  std::error_code error;
  for (const auto* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix, error);
  auto source = TRY(server::api::HttpReplicaSource::create(
      std::format("http://127.0.0.1:{}/", port), std::string(kToken), copy.string(), "copy",
      server::SyncControl::device(), std::nullopt));
  server::bucket::mirror::ReplicaMirror mirror(
      std::make_unique<server::api::HttpReplicaSource>(std::move(source)), copy.string(), "copy");
  const auto start = steady_clock::now();
  const auto progress = TRY(runtime.block_on(mirror.synchronize()));
  const auto spent = std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
  if (!progress.caught_up) return fail("the first mirror did not catch up");
  return std::pair{spent, static_cast<double>(bucket_bytes(copy)) / 1e6};
}

std::uint64_t messages_of_sender(std::uint64_t size, std::uint64_t sender) {
  return size / server::demo::kScaleSenders + (sender < size % server::demo::kScaleSenders ? 1 : 0);
}

}  // namespace

std::vector<Row> works(std::uint64_t large_size) {
  const Goal list{.most = 5, .ratio = 1.5, .text = "5 ms, 1.5x the smaller"};
  const Goal gesture{.most = 6, .ratio = 1.5, .text = "6 ms, 1.5x the smaller"};
  const auto screened = grouped(messages_of_sender(large_size, kScreenedSender));
  const auto routed = grouped(messages_of_sender(large_size, kRoutedSender));
  return {
      {.work = "first page of 40", .goal = list},
      {.work = "all view counts", .goal = list},
      {.work = "open a thread", .goal = list},
      {.work = "search for a rare word", .goal = list},
      {.work = "mark read, with its commit", .goal = gesture},
      {.work = "pin, with its commit", .goal = gesture},
      {.work = "move, with its commit", .goal = gesture},
      {.work = "page of 500 at offset 45%", .goal = {.most = 30, .text = "30 ms"}},
      {.work = "search for a word of 5% of the mail", .goal = {.most = 50, .text = "50 ms"}},
      {.work = std::format("screen a sender ({} messages)", screened),
       .goal = {.most = 500, .text = "0.5 s"}},
      {.work = std::format("route a sender ({} messages)", routed),
       .goal = {.most = 500, .text = "0.5 s"}},
      {.work = "ingest a raw 3 KB message (/__receive)", .goal = {.most = 1.2, .text = "1.2 ms"}},
      {.work = "first mirror of everything", .goal = {.most = 60000, .text = "60 s"}},
      {.work = "first mirror: MB added",
       .goal = {.most = 150, .text = "150 MB"},
       .unit = Unit::megabytes},
  };
}

Result<std::vector<std::optional<double>>> time_server(async::Runtime& runtime,
                                                       const fs::path& data, std::uint64_t size,
                                                       const std::optional<std::string>& only,
                                                       const Progress& progress) {
  auto service = TRY(demo_service::Service::start(
      runtime, demo_service::Options{.token = std::string(kToken), .data = data}));
  Api api(runtime, service.port());
  const auto names = works(size);
  const auto timed = timed_works();
  std::vector<std::optional<double>> times(names.size());
  const auto chosen = [&](std::size_t index) {
    return !only || names[index].work.find(*only) != std::string::npos;
  };
  for (std::size_t index = 0; index < timed.size(); ++index) {
    if (!chosen(index)) continue;
    progress(std::format("timing {} at {} messages", names[index].work, grouped(size)));
    auto median = median_ms(timed[index], api, size);
    if (!median) return fail(std::move(median).error().context(names[index].work));
    times[index] = *median;
  }
  if (chosen(timed.size())) {
    progress(std::format("mirroring {} messages into a new copy", grouped(size)));
    auto mirrored = first_mirror(runtime, service.port(), data / "mirror.db");
    if (!mirrored) return fail(std::move(mirrored).error().context("first mirror of everything"));
    times[timed.size()] = mirrored->first;
    times[timed.size() + 1] = mirrored->second;
  }
  service.stop();
  return times;
}

}  // namespace zarno::bench
