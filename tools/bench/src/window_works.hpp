#pragma once

#include <filesystem>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "tools/bench/src/mail_set.hpp"
#include "tools/bench/src/table.hpp"

// The window rows of the benchmark: the real program, from the folder that holds the benchmark,
// signed in to a demo service of the prepared mail and drawn on a private X server, measured
// against a bare window of the toolkit on the same server.
namespace zarno::bench {

// What the window rows measured; times in milliseconds, memory in megabytes.
struct WindowFigures {
  double bare_start = 0;   // exec to the bare window's settled picture
  double bare_memory = 0;  // the bare window's resident memory
  double start = 0;        // exec to the program's settled picture of a listed view
  double memory = 0;       // the program's resident memory with kListedRows rows listed
  double key = 0;          // a key press to the list's changed picture, with kKeyRows rows
  double idle = 0;         // the program's share of a core, in percent, once it has settled
  double rows_listed = 0;  // the Inbox's conversations at the two sizes
  double rows_for_key = 0;
};

// Measures every window row: each a median of a few runs, after a first start that mirrors the
// mail. Blocks the calling thread, which must not be one of the runtime's.
Result<WindowFigures> time_window(async::Runtime& runtime, const std::filesystem::path& cache,
                                  const Progress& progress);

// The window rows of the table, with their goals against the bare window; unmeasured without
// figures.
std::vector<Row> window_rows(const WindowFigures* figures);

}  // namespace zarno::bench
