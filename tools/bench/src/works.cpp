#include "tools/bench/src/works.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <functional>
#include <string>

#include "platform/src/http/client/client.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/api/auth.hpp"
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
constexpr std::uint64_t kWriters = 50;
constexpr auto kWritersSpan = std::chrono::seconds(30);

// How a request reaches the service: on the client's kept connection, or on one of its own,
// opened for it and closed after it.
enum class Connection { kept, fresh };

// A client of the service that takes every answer but a success as a failure.
class Api {
 public:
  Api(async::Runtime& runtime, std::uint16_t port) : runtime_(runtime), port_(port) {}

  Result<std::string> call(std::string method, std::string_view target, std::string body = {},
                           std::string_view type = "application/json",
                           Connection connection = Connection::kept) {
    auto request = TRY(make(std::move(method), target, std::move(body), type, connection));
    return runtime_.block_on(send(std::move(request)));
  }

  // The request, to be sent with `send`; `token` signs it in, the service's own when empty.
  Result<http::client::Request> make(std::string method, std::string_view target,
                                     std::string body = {},
                                     std::string_view type = "application/json",
                                     Connection connection = Connection::kept,
                                     std::string_view token = {}) const {
    http::client::Request request{
        .method = std::move(method),
        .url = TRY(http::Url::parse(std::format("http://127.0.0.1:{}{}", port_, target))),
        .body = std::move(body),
        .options = {.proxy = http::client::Proxy::none()},
    };
    // A pinned address goes on a connection of its own.
    if (connection == Connection::fresh) request.options.pinned_address = "127.0.0.1";
    request.headers.add("authorization", std::format("Bearer {}", token.empty() ? kToken : token));
    if (!request.body.empty()) request.headers.add("content-type", std::string(type));
    return request;
  }

  // The body of the answer to `request`.
  async::Task<Result<std::string>> send(http::client::Request request) const {
    auto response = CO_TRY(co_await client_.send(std::move(request)));
    auto body = CO_TRY(co_await response.read_all(64 << 20));
    if (response.status() >= 300) {
      co_return fail(std::format("answered {}: {}", response.status(), body));
    }
    co_return body;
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

// A message of its own for each round of a work: works with offsets apart by less than seven never
// meet, and none of them meets a pin of the prepared mail within the rounds that are run.
std::string untouched(const Round& round, std::uint64_t offset) {
  return server::demo::scale_message_id((offset + round.number * 7) % round.size);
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
        return r.api.call("GET", std::format("/search?q={}&limit=40", kHalfWord));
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
      [](const Round& r) {
        return r.api.call("POST", "/__receive", raw_arrival(r.number), "text/plain");
      },
      [](const Round& r) {
        return r.api.call("POST", std::format("/threads/{}/seen", untouched(r, 24)), {}, {},
                          Connection::fresh);
      },
  };
}

// One writer of kWriters: marks read and pins conversations of its own, one request after the
// other, until `until`; gives the time of each request. Each writer signs in as a person of its
// own, as fifty people sharing a workspace would: the service bounds what one sign-in has at work.
async::Task<Result<std::vector<double>>> writer(const Api& api, std::uint64_t size,
                                                std::uint64_t number,
                                                steady_clock::time_point until) {
  const auto token = server::api::LocalTokenAuth::person_token(
      kToken, std::format("writer-{}@bench.test", number));
  std::vector<double> times;
  for (std::uint64_t round = 0; steady_clock::now() < until; ++round) {
    const auto message = server::demo::scale_message_id((number * 1009 + round * 61) % size);
    auto request = CO_TRY(
        api.make("POST", std::format("/threads/{}/{}", message, round % 2 == 0 ? "seen" : "pin"),
                 {}, "application/json", Connection::kept, token));
    const auto before = steady_clock::now();
    CO_TRY(co_await api.send(std::move(request)));
    times.push_back(
        std::chrono::duration<double, std::milli>(steady_clock::now() - before).count());
  }
  co_return times;
}

// kWriters writers at once for kWritersSpan: the 99th percentile of their requests' times, or
// the first failure.
Result<double> writers_p99(async::Runtime& runtime, const Api& api, std::uint64_t size) {
  const auto until = steady_clock::now() + kWritersSpan;
  std::vector<async::JoinHandle<Result<std::vector<double>>>> running;
  for (std::uint64_t number = 0; number < kWriters; ++number) {
    running.push_back(runtime.spawn(writer(api, size, number, until)));
  }
  auto times =
      TRY(runtime.block_on([](std::vector<async::JoinHandle<Result<std::vector<double>>>>& running)
                               -> async::Task<Result<std::vector<double>>> {
        std::vector<double> all;
        for (auto& handle : running) {
          const auto times = CO_TRY(co_await handle);
          all.insert(all.end(), times.begin(), times.end());
        }
        co_return all;
      }(running)));
  if (times.empty()) return fail("no writer's request ended");
  std::ranges::sort(times);
  return times[std::min(times.size() - 1, times.size() * 99 / 100)];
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

// What the answer to a search for kHalfWord costs SQLite alone, on a connection of its own to the
// service's file, read through a mapping as the store's connections read it: what a relevance rank
// needs of every hit, the hits themselves and the word's instances in them from the index's
// vocabulary, and every message's conversation key, date and id with its column sizes, read in
// turn by row id, each statement stepped to its end with nothing done for a row. A search that is
// ordered by relevance and counts its conversations cannot answer in less: the sizes are the
// cheapest read beside every message's conversation, where looking them up for half of the
// messages costs more than reading them all in turn. The full-text table's own rank is not the
// floor: it looks each hit's sizes up with a statement of its own, which costs more than the rest
// together.
Result<double> bare_sqlite_ms(const fs::path& bucket) {
  auto db = TRY(platform::sqlite::Connection::open(
      bucket.string(), {.access = platform::sqlite::Access::read_only, .create = false}));
  TRY(db.run_script(
      "PRAGMA mmap_size = 2147483648;\n"
      "CREATE VIRTUAL TABLE temp.word_instances USING fts5vocab(main, messages_fts, instance);"));
  return median_ms([&](std::size_t) -> Result<void> {
    auto read = TRY(db.begin());
    const auto hits = TRY(db.one<std::int64_t>(
        "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", kHalfWord));
    const auto instances = TRY(db.one<std::int64_t>(
        "SELECT count(*) FROM temp.word_instances WHERE term = ?1", kHalfWordIndexed));
    if (hits == 0 || instances < hits) {
      return fail(std::format("the index holds {} instances of {} for {} hits", instances,
                              quoted(kHalfWordIndexed), hits));
    }
    TRY(db.one<std::int64_t, std::int64_t, std::int64_t, std::optional<std::int64_t>>(
        "SELECT count(c.conversation), count(c.date), count(c.message_id), sum(length(d.sz)) "
        "FROM message_conversations c LEFT JOIN messages_fts_docsize d ON d.id = c.id"));
    return {};
  });
}

std::uint64_t messages_of_sender(std::uint64_t size, std::uint64_t sender) {
  return size / server::demo::kScaleSenders + (sender < size % server::demo::kScaleSenders ? 1 : 0);
}

}  // namespace

Result<double> median_ms(const std::function<Result<void>(std::size_t round)>& round) {
  TRY(round(0));
  std::vector<double> times;
  const auto start = steady_clock::now();
  while (times.size() < kMostRounds &&
         (times.size() < kFewestRounds || steady_clock::now() - start < kBudget)) {
    const auto before = steady_clock::now();
    TRY(round(times.size() + 1));
    times.push_back(
        std::chrono::duration<double, std::milli>(steady_clock::now() - before).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

std::string raw_arrival(std::size_t round) {
  std::string body;
  while (body.size() < 2900) {
    body +=
        "A line of an arriving message, long enough to make the whole of it three kilobytes.\r\n";
  }
  return std::format(
      "From: Arrival Sender <arrival@bench.test>\r\nTo: personal@demo.test\r\n"
      "Subject: Arrival {}\r\nMessage-ID: <bench-arrival-{}-{}@bench.test>\r\n"
      "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n\r\n{}",
      round, round, steady_clock::now().time_since_epoch().count(), body);
}

// The causes of misses that the profiles gave, for the rows whose cause takes several lines.
constexpr std::string_view kSomeHits =
    "a word's search is ordered by relevance and answers the number of conversations it finds, "
    "so every hit is ranked and its conversation found, whatever the page; in SQLite's shell at "
    "100,000 messages the 5,000 hits joined to their column sizes and to their conversations by "
    "row id take 2 ms, and the rank, the grouping, the page's rows and the request's road the "
    "rest";
constexpr std::string_view kHalfHits =
    "a word's search is ordered by relevance and answers the number of conversations it finds, "
    "so every hit is ranked and its conversation found, whatever the page: the row of bare "
    "SQLite below is that floor, the hits, the word's instances and every message's conversation "
    "with its column sizes, each stepped to its end with nothing done for a row, and notmuch, "
    "which neither ranks nor counts, does not pay it. The search hands its hits and every "
    "message's conversation to functions of the store within SQLite and ranks the hits as their "
    "sizes come; in the profile at 100,000 messages SQLite's own stepping is most of it, the "
    "store's functions, the rank and the grouping a tenth";
constexpr std::string_view kGestureCommit =
    "the write itself: alone at 20,000 messages it took 0.73 ms, 0.6 ms of it statements (the "
    "commit's log write 0.34 ms, the membership update 0.25 ms); in the profile of fifty "
    "writers its statements and commit take 60% of a gesture's work and a connection opened "
    "afresh 15%; the rest is the request's road, and the figure moves with the machine's load "
    "(0.7 to 3.2 ms across runs)";

std::vector<Row> works(std::uint64_t large_size) {
  const Goal list{.most = 5, .ratio = 1.5, .text = "5 ms, 1.5x the smallest"};
  const Goal gesture{.most = 6, .ratio = 1.5, .text = "6 ms, 1.5x the smallest"};
  const auto screened = grouped(messages_of_sender(large_size, kScreenedSender));
  const auto routed = grouped(messages_of_sender(large_size, kRoutedSender));
  return {
      {.work = "first page of 40", .goal = list},
      {.work = "all view counts", .goal = list},
      {.work = "open a thread", .goal = list},
      {.work = "search for a rare word", .goal = list},
      {.work = "mark read, with its commit, a kept connection",
       .goal = {.most = 1, .ratio = 1.5, .text = "1 ms, 1.5x the smallest"},
       .why = std::string(kGestureCommit)},
      {.work = "pin, with its commit", .goal = gesture},
      {.work = "move, with its commit", .goal = gesture},
      {.work = "page of 500 at offset 45%", .goal = {.most = 30, .text = "30 ms"}},
      {.work = "search for a word of 5% of the mail, first 40",
       .goal = list,
       .why = std::string(kSomeHits)},
      {.work = "search for a word of 50% of the mail, first 40",
       .goal = {.most = 10, .text = "10 ms"},
       .why = std::string(kHalfHits)},
      {.work = std::format("screen a sender ({} messages)", screened),
       .goal = {.most = 500, .text = "0.5 s"}},
      {.work = std::format("route a sender ({} messages)", routed),
       .goal = {.most = 500, .text = "0.5 s"}},
      {.work = "ingest a raw 3 KB message (/__receive)",
       .goal = {.most = 1.2, .text = "1.2 ms"},
       .why = "one commit is left, the message with its flags; in the profile of 300 arrivals at "
              "20,000 messages the arrival's thread spends 45% in that commit, which writes some "
              "75 pages to the log (the row, its full-text segments, its tags and their replica "
              "log, its members), two writes a page and 28% of the thread in the file system's "
              "writes, 16% the membership update; storing the row, its tags and its conversation "
              "37%; and 7% the kept connection's first read, which maps the file again because "
              "SQLite drops a connection's mapping whenever another connection changed the file"},
      {.work = "mark read, with its commit, a new connection",
       .goal = {.most = 2, .text = "2 ms"},
       .why = "the kept connection's write (see that row), and opening and accepting the "
              "connection, 0.2 to 1 ms more in the same run"},
      {.work = std::format("{} writers for {}, p99", kWriters, kWritersSpan),
       .goal = {.most = 100, .text = "100 ms, no error"},
       .why = "the writers take the write lock in the order they came, so the tail is fifty "
              "writes in a row: in the profile a write's commit takes 30% of the samples (its "
              "membership update 20%), the file mapped again at each transaction's start, which "
              "SQLite does whenever another connection changed the file, 20% (the unmapping, "
              "which stops every thread of the process, and the page faults after it), and the "
              "checkpoint 13% on a thread of its own"},
      {.work = "first mirror of everything",
       .goal = {.most = 60000, .text = "60 s"},
       .why = "the time follows the machine's load: 52 to 81 s in earlier runs"},
      {.work = "first mirror: MB added",
       .goal = {.most = 150, .text = "150 MB"},
       .unit = Unit::megabytes,
       .why = "what the copy holds is the file format: the message rows without bodies 44 MB, "
              "the tags with their two indexes 43 MB, the membership with its seven indexes 70 "
              "MB, the full-text index 15 MB, the other indexes of the messages 20 MB, a record "
              "for each mirrored row 25 MB, and some 20 MB of free room in half-filled pages"},
      {.work = "bare SQLite: a word of 50% of the mail ranked, and every message's conversation",
       .goal = {.text = "beside ours"},
       .peer = true},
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
    auto median = median_ms([&](std::size_t round) -> Result<void> {
      TRY(timed[index](Round{api, size, round}));
      return {};
    });
    if (!median) return fail(std::move(median).error().context(names[index].work));
    times[index] = *median;
  }
  if (chosen(timed.size())) {
    progress(std::format("{} writers at once for {} at {} messages", kWriters, kWritersSpan,
                         grouped(size)));
    auto p99 = writers_p99(runtime, api, size);
    if (!p99) return fail(std::move(p99).error().context(names[timed.size()].work));
    times[timed.size()] = *p99;
  }
  if (chosen(timed.size() + 1)) {
    progress(std::format("mirroring {} messages into a new copy", grouped(size)));
    auto mirrored = first_mirror(runtime, service.port(), data / "mirror.db");
    if (!mirrored) return fail(std::move(mirrored).error().context("first mirror of everything"));
    times[timed.size() + 1] = mirrored->first;
    times[timed.size() + 2] = mirrored->second;
  }
  if (chosen(timed.size() + 3)) {
    progress(std::format("timing the search's floor in bare SQLite at {} messages", grouped(size)));
    auto floor = bare_sqlite_ms(demo_service::Service::bucket_path(data));
    if (!floor) return fail(std::move(floor).error().context(names[timed.size() + 3].work));
    times[timed.size() + 3] = *floor;
  }
  service.stop();
  return times;
}

}  // namespace zarno::bench
