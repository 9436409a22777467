// The benchmark program: prepares the mail at both sizes, times every work and prints the table.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <print>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "tools/bench/src/mail_set.hpp"
#include "tools/bench/src/table.hpp"
#include "tools/bench/src/window_works.hpp"
#include "tools/bench/src/works.hpp"

namespace {

using namespace zarno;
using namespace zarno::bench;

constexpr std::string_view kUsage =
    "usage: zarno-bench --cache DIR [--sizes SMALL,LARGE] [--only TEXT]\n"
    "prepares the mail under DIR (kept there for the next run), times the API and the\n"
    "program's window, and prints the table; with --only, just the API's works whose name\n"
    "holds TEXT\n";

struct CommandLine {
  std::filesystem::path cache;
  std::uint64_t small = 1000;
  std::uint64_t large = 100000;
  std::optional<std::string> only;
};

bool whole_number(std::string_view text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number > 0;
}

std::optional<CommandLine> parse(std::span<char*> arguments) {
  CommandLine line;
  for (std::size_t index = 0; index + 1 < arguments.size(); index += 2) {
    const std::string_view option = arguments[index];
    const std::string_view value = arguments[index + 1];
    if (option == "--cache") {
      line.cache = value;
    } else if (option == "--only") {
      line.only = std::string(value);
    } else if (option == "--sizes") {
      const auto comma = value.find(',');
      if (comma == std::string_view::npos || !whole_number(value.substr(0, comma), line.small) ||
          !whole_number(value.substr(comma + 1), line.large)) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (arguments.size() % 2 != 0 || line.cache.empty()) return std::nullopt;
  return line;
}

Result<std::vector<std::optional<double>>> at_size(async::Runtime& runtime, const CommandLine& line,
                                                   std::uint64_t size, const Progress& progress) {
  const auto data = TRY(prepare_mail(runtime, line.cache, size, progress));
  return time_server(runtime, data, size, line.only, progress);
}

}  // namespace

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
  auto small = at_size(runtime, *line, line->small, progress);
  auto large = small ? at_size(runtime, *line, line->large, progress) : small;
  auto window =
      large && !line->only ? time_window(runtime, line->cache, progress) : Result<WindowFigures>();
  if (!large || !window) {
    std::println(stderr, "zarno-bench: {}", (large ? window.error() : large.error()).full());
    return 1;
  }
  auto rows = works(line->large);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    rows[index].small = (*small)[index];
    rows[index].large = (*large)[index];
  }
  std::ranges::move(window_rows(line->only ? nullptr : &*window), std::back_inserter(rows));
  std::print("{}", render(rows, line->small, line->large));
  return 0;
}
