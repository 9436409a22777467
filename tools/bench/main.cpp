// The benchmark program: prepares the mail at both sizes, times every work and prints the table.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <format>
#include <iterator>
#include <optional>
#include <print>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "tools/bench/src/batch_works.hpp"
#include "tools/bench/src/mail_set.hpp"
#include "tools/bench/src/peer.hpp"
#include "tools/bench/src/table.hpp"
#include "tools/bench/src/window_works.hpp"
#include "tools/bench/src/works.hpp"

namespace {

using namespace zarno;
using namespace zarno::bench;

constexpr std::string_view kUsage =
    "usage: zarno-bench --cache DIR [--sizes N,N...] [--only window|batch|TEXT]\n"
    "prepares the mail under DIR (kept there for the next run), times the API and notmuch\n"
    "beside it at each size (1,000, 20,000 and 100,000 messages unless given, smallest first),\n"
    "the reading of a batch that inserts a long list and the program's window, and prints the\n"
    "table; with --only, just the window's rows, just the batch's, or just the works of the API\n"
    "and of notmuch whose name holds TEXT\n";

// The batch that the toolkit reads: a list as long as a large Inbox, and the rows a list binds
// around its viewport at first.
constexpr std::size_t kBatchRows = 20000;
constexpr std::size_t kShownRows = 40;

// An absent `only` means every part runs. `sizes` stays in ascending order, which main relies on
// when it takes the last one as the largest.
struct CommandLine {
  std::filesystem::path cache;
  std::vector<std::uint64_t> sizes{1000, 20000, 100000};
  std::optional<std::string> only;
};

// Accepts text only if the digits run to its very end: "20000" passes, while "20k" stops at the k
// and is refused, as are zero, a sign, empty text and a number too large for 64 bits.
bool whole_number(std::string_view text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number > 0;
}

// Reads the arguments as pairs of option and value. A repeated option replaces what the earlier
// one set, and an unknown one makes the whole line invalid.
std::optional<CommandLine> parse(std::span<char*> arguments) {
  CommandLine line;
  // Testing `index + 1` keeps the value's read in bounds and, unlike `size() - 1`, does not wrap
  // when there are no arguments.
  for (std::size_t index = 0; index + 1 < arguments.size(); index += 2) {
    const std::string_view option = arguments[index];
    const std::string_view value = arguments[index + 1];
    if (option == "--cache") {
      line.cache = value;
    } else if (option == "--only") {
      line.only = std::string(value);
    } else if (option == "--sizes") {
      line.sizes.clear();
      for (const auto part : std::views::split(value, ',')) {
        std::uint64_t size = 0;
        if (!whole_number(std::string_view(part), size)) return std::nullopt;
        line.sizes.push_back(size);
      }
      // Equal neighbours pass, so "1000,1000" measures that size twice, in two columns.
      if (!std::ranges::is_sorted(line.sizes)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // With an odd count the loop stops before the last argument, an option without its value, so it
  // is refused here.
  if (arguments.size() % 2 != 0 || line.cache.empty()) return std::nullopt;
  return line;
}

// The mail comes first because the peer builds its maildir from the seeded data under the same
// cache. The API's times precede the peer's, the order in which main lists the rows.
Result<std::vector<std::optional<double>>> at_size(async::Runtime& runtime, const CommandLine& line,
                                                   std::uint64_t size, const Progress& progress) {
  const auto data = TRY(prepare_mail(runtime, line.cache, size, progress));
  auto times = TRY(time_server(runtime, data, size, line.only, progress));
  std::ranges::move(TRY(time_peer(line.cache, size, line.only, progress)),
                    std::back_inserter(times));
  return times;
}

}  // namespace

// Exits with 2 for a bad command line and 1 for a failed measurement. Progress and errors go to
// stderr, so stdout carries the table alone.
int main(int argc, char** argv) {
  const auto line = parse(std::span(argv + 1, argv + argc));
  if (!line) {
    std::print(stderr, "{}", kUsage);
    return 2;
  }
  const Progress progress = [](std::string_view step) {
    std::println(stderr, "bench: {}", step);
    std::fflush(stderr);
  };
  async::Runtime runtime({.name = "bench", .threads = 4});
  // A part left out keeps its rows in the table, unmeasured.
  const bool mail = line->only != "window" && line->only != "batch";
  // With `--only search` both this and `batch` are false and only the mail is timed. An empty
  // optional differs from every string, so `mail` needs no test for it, but these two do.
  const bool windows = !line->only || line->only == "window";
  const bool batch = !line->only || line->only == "batch";
  auto rows = works(line->sizes.back());
  std::ranges::move(peer_works(), std::back_inserter(rows));
  for (const auto size : line->sizes) {
    // When the mail is skipped these stay empty, yet each row still gets one entry per size.
    std::vector<std::optional<double>> values(rows.size());
    if (mail) {
      auto timed = at_size(runtime, *line, size, progress);
      if (!timed) {
        std::println(stderr, "zarno-bench: {}", timed.error().full());
        return 1;
      }
      values = *std::move(timed);
    }
    // Values are matched to rows by position alone, so a change to the order or number of works
    // must be made on both sides.
    for (std::size_t index = 0; index < rows.size(); ++index) {
      rows[index].values.push_back(values[index]);
    }
  }
  // If the batch is skipped, this default result must pass the check below as a success; the null
  // pointer then marks its rows unmeasured instead of showing zeros.
  Result<BatchFigures> read;
  if (batch) {
    progress(std::format("reading a batch of {} rows", grouped(kBatchRows)));
    read = time_batch(kBatchRows, kShownRows);
  }
  if (!read) {
    std::println(stderr, "zarno-bench: {}", read.error().full());
    return 1;
  }
  // Appended only after the loop over sizes, since these rows carry a single value of their own
  // and have no place in `values`.
  std::ranges::move(batch_rows(batch ? &*read : nullptr), std::back_inserter(rows));
  Result<WindowFigures> window;
  if (windows) window = time_window(runtime, line->cache, progress);
  if (!window) {
    std::println(stderr, "zarno-bench: {}", window.error().full());
    return 1;
  }
  std::ranges::move(window_rows(windows ? &*window : nullptr), std::back_inserter(rows));
  // Reached only when every chosen part succeeded, so a failure late in the run prints no partial
  // table.
  std::print("{}", render(rows, line->sizes));
  return 0;
}
