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

// What the gestures in a settled program measured, in milliseconds: a key press lasts from the
// moment the X server took it to the first drawing after it, and a gesture settles at the last
// drawing before the window was still.
struct GestureFigures {
  double key = 0;               // the median of the key presses in the list of about 10,000 rows,
  double key_worst = 0;         // and the slowest
  double open_first = 0;        // opening the Inbox's first conversation: the first drawing,
  double open_settled = 0;      // and the last before the window was still
  double close_first = 0;       // Escape from that conversation back to the list: the first drawing
  double select_all_first = 0;  // Ctrl+A over that list: the first drawing and the last,
  double select_all_settled = 0;
  double trash_first = 0;  // Backspace on the focused conversation: likewise
  double trash_settled = 0;
  double leave_first = 0;  // Escape from a search back to that list: likewise
  double leave_settled = 0;
  double leave_busy = 0;  // and the processor the program used from it until the window was still
};

// What the window rows measured: times in milliseconds, memory in megabytes, the idle share of
// a core in percent. A start lasts from the exec to the first showing of the picture the window
// settles on.
struct WindowFigures {
  double bare_start = 0;
  double bare_memory = 0;
  double start = 0;   // the program's warm start, with about 10,000 rows in the Inbox
  double memory = 0;  // its resident memory then
  // The gestures with the toolkit's own choice of renderer, and again with its cairo renderer,
  // which draws on the processor without the software GL renderer's shaders: what the two share
  // is the window's own.
  GestureFigures gestures;
  GestureFigures cairo;
  double mirror_key = 0;        // the median key press during the first start's mirror,
  double mirror_key_worst = 0;  // the slowest, and how many were answered
  double mirror_presses = 0;
  double idle = 0;             // the settled program's share of a core
  double rows = 0;             // the Inbox's conversations
  double thread_messages = 0;  // the messages of the first conversation, the one opened
};

// Measures every window row: each a median of a few runs, after a first start that mirrors the
// mail. Blocks the calling thread, which must not be one of the runtime's.
Result<WindowFigures> time_window(async::Runtime& runtime, const std::filesystem::path& cache,
                                  const Progress& progress);

// The window rows of the table, with their goals against the bare window; unmeasured without
// figures.
std::vector<Row> window_rows(const WindowFigures* figures);

}  // namespace zarno::bench
