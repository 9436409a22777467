#include "tools/bench/src/peer.hpp"

#include <chrono>
#include <cstdlib>
#include <format>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "platform/tests/support/child.hpp"
#include "server/src/demo/demo.hpp"
#include "tools/bench/src/works.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;
namespace sqlite = platform::sqlite;

constexpr std::string_view kPeer = "notmuch";
// Changed when what is written out changes, so that the next run writes it again.
constexpr std::string_view kMaildirMark =
    "maildir of every message, text only, threads by References\n";
// Where the arrivals go, emptied after their rounds.
constexpr std::string_view kArrivals = "arrivals";

std::optional<fs::path> installed() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const auto end = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, end)) / kPeer;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return std::nullopt;
}

// A header's value on one line.
std::string one_line(std::string_view text) {
  std::string line(text);
  for (auto& character : line) {
    if (character == '\r' || character == '\n') character = ' ';
  }
  return line;
}

struct Stored {
  std::string message_id;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::optional<std::string> to_addrs;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> body_text;
  std::optional<std::string> thread;
  static constexpr auto columns = sqlite::columns(
      &Stored::message_id, &Stored::from_addr, &Stored::from_name, &Stored::to_addrs,
      &Stored::subject, &Stored::date, &Stored::body_text, &Stored::thread);
};

std::string message_text(const Stored& stored) {
  std::string recipients;
  for (const auto line : std::views::split(std::string_view(stored.to_addrs.value_or("")), '\n')) {
    if (line.empty()) continue;
    recipients += (recipients.empty() ? "" : ", ") + std::string(std::string_view(line));
  }
  std::string text =
      std::format("From: {} <{}>\nTo: {}\nSubject: {}\nMessage-ID: <{}>\n",
                  one_line(stored.from_name.value_or("")), one_line(stored.from_addr.value_or("")),
                  one_line(recipients), one_line(stored.subject.value_or("")), stored.message_id);
  if (stored.date) {
    const std::chrono::sys_seconds date{std::chrono::seconds(*stored.date)};
    text += std::format("Date: {:%a, %d %b %Y %H:%M:%S} +0000\n", date);
  }
  if (stored.thread && *stored.thread != stored.message_id) {
    text += std::format("References: <{}>\n", *stored.thread);
  }
  text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n";
  text += stored.body_text.value_or("");
  text += "\n";
  return text;
}

// The peer's command with its configuration, run to its end: what it wrote, or a failure that
// names the command and says what it wrote.
Result<std::string> run(const fs::path& program, const fs::path& config,
                        std::vector<std::string> arguments, int input = -1) {
  std::vector<std::string> command{program.string(), "--config=" + config.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  platform::Child::Options options;
  if (input >= 0) options.streams.push_back({.child = 0, .ours = input});
  const auto ran = TRY(platform::run_collecting(command, std::move(options), {1, 2}));
  if (platform::exit_code(ran.status) != 0) {
    return fail(std::format("{} {} ended with {}: {}", kPeer, arguments.front(),
                            platform::exit_code(ran.status), ran.output));
  }
  return ran.output;
}

// The maildir and its index under `place`, made from the seeded mail unless they were made from
// the seeded mail as it stands.
Result<fs::path> prepare(const fs::path& program, const fs::path& cache, std::uint64_t size,
                         const Progress& progress) {
  const auto folder = cache / std::format("{}", size);
  const auto seeded = folder / "seeded";
  const auto place = folder / kPeer;
  const auto config = place / "config";
  const auto mark = TRY(files::read(seeded / "ready")) + std::string(kMaildirMark);
  if (files::read(place / "ready").value_or("") == mark) return config;

  std::error_code error;
  fs::remove_all(place, error);
  if (error) return fail(std::format("remove {}: {}", place.string(), error.message()));
  // The peer reads a relative path from the home folder.
  const auto maildir = fs::absolute(place / "mail");
  progress(std::format("writing the {} messages into a maildir for {}", grouped(size), kPeer));
  const auto written = TRY(write_maildir(demo_service::Service::bucket_path(seeded), maildir));
  // Its defaults but the addresses, and no tags hidden from a search.
  std::ofstream(config) << std::format(
      "[database]\npath={}\n[user]\nname=Bench\nprimary_email={}\n[new]\ntags=unread;inbox;\n"
      "[search]\nexclude_tags=\n",
      maildir.string(), server::demo::accounts().front().email);
  progress(std::format("indexing the maildir with {} new", kPeer));
  const auto start = std::chrono::steady_clock::now();
  TRY(run(program, config, {"new", "--quiet"}));
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  progress(std::format("{} new took {:.0f} s", kPeer, spent.count()));
  const auto indexed = TRY(run(program, config, {"count", "*"}));
  if (indexed != std::format("{}\n", written)) {
    return fail(std::format("{} indexed {} of {} messages", kPeer, indexed, written));
  }
  std::ofstream(place / "ready") << mark;
  return config;
}

// A conversation of its own for each round of a work, as the API's gestures take them.
std::string thread_of(std::size_t round, std::uint64_t size) {
  return server::demo::scale_message_id((31 + round * 7) % size);
}

}  // namespace

std::vector<Row> peer_works() {
  const Goal beside{.text = "beside ours"};
  const auto name = [](std::string_view work) { return std::format("{}: {}", kPeer, work); };
  return {
      {.work = name("search for a word of 5% of the mail, first 40"), .goal = beside, .peer = true},
      {.work = name("search for a word of 50% of the mail, first 40"),
       .goal = beside,
       .peer = true},
      {.work = name("insert a raw 3 KB message"), .goal = beside, .peer = true},
      {.work = name("mark a conversation read (tag)"), .goal = beside, .peer = true},
  };
}

Result<std::uint64_t> write_maildir(const fs::path& bucket, const fs::path& maildir) {
  std::error_code error;
  for (const auto* sub : {"cur", "new", "tmp"}) {
    fs::create_directories(maildir / sub, error);
    if (error) return fail(std::format("create {}: {}", (maildir / sub).string(), error.message()));
  }
  auto connection =
      TRY(sqlite::Connection::open(bucket.string(), {.access = sqlite::Access::read_only}));
  std::uint64_t written = 0;
  Result<void> wrote;
  TRY(connection.visit(
      "SELECT message_id, from_addr, from_name, to_addrs, subject, date, body_text, thread "
      "FROM messages ORDER BY id",
      {}, [&](const sqlite::Row& row) -> Result<bool> {
        const auto stored = TRY(sqlite::read_record<Stored>(row));
        // The id made safe as a file name; the maildir's ":2," says that no flag is set.
        std::string name = stored.message_id;
        for (auto& character : name) {
          if (character == '/') character = '_';
        }
        TRY(files::write_atomic(maildir / "cur" / (name + ":2,"), message_text(stored)));
        ++written;
        return true;
      }));
  return written;
}

Result<std::vector<std::optional<double>>> time_peer(const fs::path& cache, std::uint64_t size,
                                                     const std::optional<std::string>& only,
                                                     const Progress& progress) {
  const auto rows = peer_works();
  std::vector<std::optional<double>> times(rows.size());
  const auto chosen = [&](std::size_t index) {
    return !only || rows[index].work.find(*only) != std::string::npos;
  };
  bool any = false;
  for (std::size_t index = 0; index < rows.size(); ++index) any = any || chosen(index);
  const auto program = installed();
  if (!any) return times;
  if (!program) {
    progress(std::format("{} is not installed; its rows stay unmeasured", kPeer));
    return times;
  }
  const auto config = TRY(prepare(*program, cache, size, progress));

  const auto timed = [&](std::size_t index,
                         const std::function<Result<void>(std::size_t)>& round) -> Result<void> {
    if (!chosen(index)) return {};
    progress(std::format("timing {} at {} messages", rows[index].work, grouped(size)));
    auto median = median_ms(round);
    if (!median) return fail(std::move(median).error().context(rows[index].work));
    times[index] = *median;
    return {};
  };
  // Its search gives conversations, newest first, as a person's list shows them.
  for (const auto [index, word] : {std::pair{0uz, kCommonWord}, std::pair{1uz, kHalfWord}}) {
    TRY(timed(index, [&](std::size_t) -> Result<void> {
      const auto found = TRY(run(*program, config, {"search", "--limit=40", std::string(word)}));
      if (found.empty()) return fail(std::format("{} found no conversation", kPeer));
      return {};
    }));
  }
  TRY(timed(2, [&](std::size_t round) -> Result<void> {
    const auto place = config.parent_path() / std::format("arrival-{}.eml", round);
    TRY(files::write_atomic(place, raw_arrival(round)));
    const int input = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return fail(std::format("open {}", place.string()));
    auto inserted =
        run(*program, config, {"insert", std::format("--folder={}", kArrivals), "--create-folder"},
            input);
    ::close(input);
    fs::remove(place);
    TRY(std::move(inserted));
    return {};
  }));
  if (chosen(2)) {
    // The arrivals leave the maildir, and the index learns it, so that the next run finds it as
    // this one did.
    std::error_code error;
    fs::remove_all(config.parent_path() / "mail" / kArrivals, error);
    TRY(run(*program, config, {"new", "--quiet"}));
  }
  // A conversation is marked read in one round and unread again in the next, so that every round
  // changes a tag and the index ends as it began.
  TRY(timed(3, [&](std::size_t round) -> Result<void> {
    const auto thread = std::format("thread:{{id:{}}}", thread_of(round / 2, size));
    TRY(run(*program, config, {"tag", round % 2 == 0 ? "-unread" : "+unread", "--", thread}));
    return {};
  }));
  if (chosen(3)) {
    TRY(run(*program, config, {"tag", "+unread", "--", "tag:inbox", "and", "not", "tag:unread"}));
  }
  return times;
}

}  // namespace zarno::bench
