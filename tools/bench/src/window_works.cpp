#include "tools/bench/src/window_works.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/session/device_session.hpp"
#include "tools/bench/src/processes.hpp"
#include "tools/bench/src/screen.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr std::string_view kToken = "bench";
constexpr int kWidth = 1280;
constexpr int kHeight = 900;
// The Inbox lists 48.5% of the scale seed's conversations; this size lists about 10,000 rows
// there.
constexpr std::uint64_t kSize = 20620;
constexpr int kStarts = 3;
// Presses during the first mirror, about one a second.
constexpr int kMirrorPresses = 9;
// Presses in the settled list, half of them j and then half k, each once the answer to the one
// before has been drawn and nothing more has been drawn for kBetweenPresses, as a person taps.
constexpr int kPresses = 200;
constexpr auto kBetweenPresses = 100ms;
// Openings of the Inbox's first conversation, each closed again with Escape; an opening has
// settled once nothing has been drawn for kStill.
constexpr int kOpenings = 5;
constexpr auto kStill = 1s;
// A search whose results are a few hundred rows of the Inbox; leaving it puts the whole Inbox
// back.
constexpr std::string_view kSearched = "lane 7";
constexpr auto kIdleSpan = 20s;
// A program has settled when its picture has not changed and it has used under this share of a
// core for kQuiet.
constexpr double kBusyShare = 0.05;
constexpr auto kQuiet = 3s;
constexpr auto kPoll = 10ms;

double since(steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// The folder that holds the running benchmark, and with it the programs it starts.
fs::path own_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// A home folder of its own, with the device's sign-in to the service as the sign-in flow stores
// it; its token never expires (in 2100).
struct Home {
  fs::path root;
  std::string url;

  fs::path data() const { return root / "data" / "com.bostrel.zarno"; }

  Environment environment(const Screen& screen) const {
    return {
        {"DISPLAY", screen.display()},
        {"HOME", root.string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_CACHE_HOME", (root / "cache").string()},
        {"XDG_STATE_HOME", (root / "state").string()},
        {"TMPDIR", (root / "tmp").string()},
        {"ZARNO_SERVICE_URL", url},
        {"ZARNO_SIGN_IN_URL", url},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
    };
  }
};

Result<Home> fresh_home(const fs::path& root, std::uint16_t port) {
  Home home{.root = fs::absolute(root), .url = std::format("http://127.0.0.1:{}", port)};
  std::error_code error;
  fs::remove_all(home.root, error);
  for (const auto& folder : {home.data(), home.root / "config", home.root / "tmp"}) {
    fs::create_directories(folder, error);
    if (error) return fail(std::format("could not make {}: {}", folder.string(), error.message()));
  }
  fs::permissions(home.root / "tmp", fs::perms::owner_all);
  const server::Session session{.url = home.url,
                                .issuer = home.url,
                                .client_id = "zarno-desktop",
                                .access = std::string(kToken),
                                .expires = 4102444800000};
  TRY(platform::files::write_atomic(home.data() / server::DeviceSession::kFileName,
                                    json::write(session), {.mode = 0600}));
  return home;
}

// The pictures a program's screen went through from its start until it settled, each with the
// milliseconds since the start at which it was first seen.
struct Watched {
  std::vector<std::pair<double, std::uint64_t>> pictures;

  // When the screen first showed the picture it settled on.
  double settled_at() const {
    const auto last = pictures.back().second;
    return std::ranges::find(pictures, last, &std::pair<double, std::uint64_t>::second)->first;
  }
};

// Presses j and gives the milliseconds until something was drawn, or none when nothing was within
// a second.
std::optional<double> key_response(Screen& screen) { return screen.press_until_drawn("j", 1s); }

// Watches the screen until the program has settled (its picture unchanged and its processor
// nearly idle for kQuiet, after the picture changed at least once when `drawing`) or `limit` has
// passed. With `busy_presses`, it presses a key about once a second while the program is busy
// after its first picture, kMirrorPresses times at most (a press makes work of its own), and adds
// the times the picture took to answer.
Result<Watched> settle(Screen& screen, const Child& program, steady_clock::time_point start,
                       std::chrono::seconds limit, bool drawing,
                       std::vector<double>* busy_presses = nullptr) {
  Watched watched;
  watched.pictures.emplace_back(since(start), screen.picture());
  auto last_busy = steady_clock::now();
  auto last_change = steady_clock::now();
  auto sample_at = steady_clock::now();
  double sampled = processor_seconds(program.pid());
  auto pressed_at = steady_clock::now();
  bool busy = true;
  int presses = 0;
  while ((drawing && watched.pictures.size() < 2) ||
         steady_clock::now() - std::max(last_busy, last_change) < kQuiet) {
    if (steady_clock::now() - start > limit) {
      return fail(std::format(
          "the program did not settle within {}: its picture changed {} times, last at {:.0f} ms, "
          "and it was last busy at {:.0f} ms",
          limit, watched.pictures.size() - 1, watched.pictures.back().first,
          std::chrono::duration<double, std::milli>(last_busy - start).count()));
    }
    std::this_thread::sleep_for(kPoll);
    if (const auto picture = screen.picture(); picture != watched.pictures.back().second) {
      watched.pictures.emplace_back(since(start), picture);
      last_change = steady_clock::now();
    }
    if (steady_clock::now() - sample_at >= 500ms) {
      const double used = processor_seconds(program.pid());
      const double span = std::chrono::duration<double>(steady_clock::now() - sample_at).count();
      busy = (used - sampled) / span > kBusyShare;
      if (busy) last_busy = steady_clock::now();
      sampled = used;
      sample_at = steady_clock::now();
    }
    if (busy_presses != nullptr && presses < kMirrorPresses && watched.pictures.size() > 1 &&
        busy && steady_clock::now() - pressed_at >= 1s) {
      ++presses;
      if (const auto answered = key_response(screen)) busy_presses->push_back(*answered);
      pressed_at = steady_clock::now();
    }
  }
  return watched;
}

// A started program on the screen: how long its picture took to settle, and the program, left
// running.
struct Started {
  Child program;
  double settled_at;
};

Result<Started> start_settled(Screen& screen, const std::vector<std::string>& command,
                              const Environment& environment, const fs::path& log,
                              std::chrono::seconds limit,
                              std::vector<double>* busy_presses = nullptr) {
  const auto start = steady_clock::now();
  auto program = TRY(start_child(command, environment, log));
  const auto watched = TRY(settle(screen, program, start, limit, true, busy_presses));
  return Started{.program = std::move(program), .settled_at = watched.settled_at()};
}

Result<void> quit(Child& program) {
  program.signal(SIGTERM);
  if (!program.wait(30s)) return fail("the program did not quit within 30 seconds");
  return {};
}

// How many conversations the service's Inbox lists, and how many messages its first one has.
Result<std::pair<double, double>> inbox_facts(async::Runtime& runtime, std::uint16_t port) {
  http::client::Request request{
      .method = "GET",
      .url = TRY(
          http::Url::parse(std::format("http://127.0.0.1:{}/workflow/views/inbox?limit=1", port))),
      .options = {.proxy = http::client::Proxy::none()},
  };
  request.headers.add("authorization", std::format("Bearer {}", kToken));
  const auto body =
      TRY(runtime.block_on([](http::client::Request request) -> async::Task<Result<std::string>> {
        http::client::Client client;
        auto response = CO_TRY(co_await client.send(std::move(request)));
        co_return CO_TRY(co_await response.read_all(1 << 20));
      }(std::move(request))));
  const auto page = TRY(json::read<server::api::ViewPage>(body));
  if (page.rows.empty()) return fail("the service's Inbox is empty");
  return std::pair{static_cast<double>(page.total), static_cast<double>(page.rows.front().count)};
}

// The program signed in to a service of `size` messages, on a screen of its own: started once to
// mirror the mail, with key presses while it does, then measured by `measure` once it is started
// again.
template <class Measure>
Result<std::pair<double, double>> with_program(async::Runtime& runtime, const fs::path& cache,
                                               std::uint64_t size, const Progress& progress,
                                               std::vector<double>* mirror_presses,
                                               Measure&& measure) {
  const auto data = TRY(prepare_mail(runtime, cache, size, progress));
  auto service = TRY(demo_service::Service::start(
      runtime, demo_service::Options{.token = std::string(kToken), .data = data}));
  const auto facts = TRY(inbox_facts(runtime, service.port()));
  const auto place = cache / std::format("window-{}", size);
  const auto home = TRY(fresh_home(place / "home", service.port()));
  auto screen = TRY(Screen::start(kWidth, kHeight, place / "xvfb.log"));
  const std::vector<std::string> zarno{(own_folder() / "zarno").string()};
  const auto environment = home.environment(screen);
  progress(std::format("first start of the program, mirroring {} messages", grouped(size)));
  const auto start = steady_clock::now();
  auto first =
      TRY(start_settled(screen, zarno, environment, place / "program.log", 10min, mirror_presses));
  progress(std::format("the first start settled after {:.1f} s", since(start) / 1000));
  TRY(quit(first.program));
  TRY(measure(screen, zarno, environment, place / "program.log"));
  service.stop();
  return facts;
}

// Presses j kPresses / 2 times and then k as often, and gives the time each took to be drawn.
Result<std::vector<double>> tapped(Screen& screen) {
  std::vector<double> presses;
  for (int press = 0; press < kPresses; ++press) {
    const auto answered = screen.press_until_drawn(press < kPresses / 2 ? "j" : "k", 1s);
    if (!answered) return fail(std::format("key press {} drew nothing within a second", press + 1));
    presses.push_back(*answered);
    screen.quiet(kBetweenPresses, 2s);
  }
  return presses;
}

// Presses `key` once and gives the time to its first drawing and to the last one before the window
// was still for kStill.
Result<std::pair<double, double>> gesture(Screen& screen, const std::string& key) {
  const auto drawn = screen.press_until_drawn(key, 20s);
  if (!drawn) return fail(std::format("{} drew nothing within 20 s", key));
  const auto first_drawn = steady_clock::now();
  const auto last = screen.quiet(kStill, 30s);
  if (!last) return fail(std::format("the window was not still within 30 s of {}", key));
  return std::pair{*drawn,
                   *drawn + std::chrono::duration<double, std::milli>(*last - first_drawn).count()};
}

// Opens the search with `/`, types kSearched into it and waits for its results to be still.
Result<void> searched(Screen& screen) {
  screen.press("slash");
  for (const char letter : kSearched)
    screen.press(letter == ' ' ? "space" : std::string(1, letter));
  if (!screen.quiet(kStill, 30s)) return fail("the search's results were not still within 30 s");
  return {};
}

// The medians of the openings of a conversation: to the first drawing and to the last one before
// the window was still; and of its closings, to the first drawing of the list.
struct Openings {
  double first = 0;
  double settled = 0;
  double closed = 0;
};

// Opens the focused conversation with Enter kOpenings times, each closed again with Escape.
Result<Openings> opened(Screen& screen) {
  std::vector<double> first, settled, closed;
  for (int opening = 0; opening < kOpenings; ++opening) {
    const auto drawn = screen.press_until_drawn("Return", 2s);
    if (!drawn) return fail("opening the conversation drew nothing within two seconds");
    const auto first_drawn = steady_clock::now();
    const auto last = screen.quiet(kStill, 10s);
    if (!last) return fail("the opened conversation was not still within 10 s");
    first.push_back(*drawn);
    settled.push_back(*drawn +
                      std::chrono::duration<double, std::milli>(*last - first_drawn).count());
    const auto back = screen.press_until_drawn("Escape", 10s);
    if (!back) return fail("closing the conversation drew nothing within 10 s");
    closed.push_back(*back);
    if (!screen.quiet(kStill, 10s)) return fail("the list was not still within 10 s");
  }
  return Openings{median(first), median(settled), median(closed)};
}

// Taps j and k, opens and closes the first conversation, marks every row and clears the marks,
// leaves a search and moves the focused conversation to Trash, in the settled `program`.
Result<GestureFigures> measure_gestures(Screen& screen, const Child& program,
                                        const Progress& progress) {
  GestureFigures figures;
  progress(std::format("pressing j and k {} times", kPresses));
  const auto presses = TRY(tapped(screen));
  figures.key = median(presses);
  figures.key_worst = std::ranges::max(presses);
  progress(std::format("key presses: median {:.1f} ms, slowest {:.0f} ms, {} over 50 ms",
                       figures.key, figures.key_worst,
                       std::ranges::count_if(presses, [](double ms) { return ms > 50; })));
  progress(std::format("opening the first conversation {} times", kOpenings));
  const auto openings = TRY(opened(screen));
  figures.open_first = openings.first;
  figures.open_settled = openings.settled;
  figures.close_first = openings.closed;
  progress("selecting every row, then the marks cleared with Escape");
  std::tie(figures.select_all_first, figures.select_all_settled) =
      TRY(gesture(screen, "Control_L+a"));
  TRY(gesture(screen, "Escape"));
  progress(std::format("searching for \"{}\", then leaving the search", kSearched));
  TRY(searched(screen));
  const double busy_before = processor_seconds(program.pid());
  std::tie(figures.leave_first, figures.leave_settled) = TRY(gesture(screen, "Escape"));
  figures.leave_busy = (processor_seconds(program.pid()) - busy_before) * 1000;
  progress("moving the focused conversation to Trash");
  std::tie(figures.trash_first, figures.trash_settled) = TRY(gesture(screen, "BackSpace"));
  progress(
      std::format("select all {:.0f} / {:.0f} ms, leaving the search {:.0f} / {:.0f} ms, "
                  "Trash {:.0f} / {:.0f} ms",
                  figures.select_all_first, figures.select_all_settled, figures.leave_first,
                  figures.leave_settled, figures.trash_first, figures.trash_settled));
  return figures;
}

}  // namespace

Result<WindowFigures> time_window(async::Runtime& runtime, const fs::path& cache,
                                  const Progress& progress) {
  WindowFigures figures;
  std::vector<double> starts, memories, mirror_presses;
  const auto facts = TRY(with_program(
      runtime, cache, kSize, progress, &mirror_presses,
      [&](Screen& screen, const std::vector<std::string>& zarno, const Environment& environment,
          const fs::path& log) -> Result<void> {
        for (int run = 0; run < kStarts; ++run) {
          progress(std::format("starting the program, {} of {}", run + 1, kStarts));
          auto started = TRY(start_settled(screen, zarno, environment, log, 2min));
          starts.push_back(started.settled_at);
          memories.push_back(resident_megabytes(started.program.pid()));
          progress(std::format("started in {:.0f} ms, {:.0f} MB in {} processes",
                               started.settled_at, memories.back(),
                               process_tree(started.program.pid()).size()));
          if (run + 1 < kStarts) {
            TRY(quit(started.program));
            continue;
          }
          progress(std::format("measuring the settled program's processor for {}", kIdleSpan));
          const double before = processor_seconds(started.program.pid());
          std::this_thread::sleep_for(kIdleSpan);
          const double used = processor_seconds(started.program.pid()) - before;
          figures.idle = used / std::chrono::duration<double>(kIdleSpan).count() * 100;
          figures.gestures = TRY(measure_gestures(screen, started.program, progress));
          TRY(quit(started.program));
          progress("starting the program with the toolkit's cairo renderer");
          auto cairo_environment = environment;
          cairo_environment.emplace_back("GSK_RENDERER", "cairo");
          auto cairo = TRY(start_settled(screen, zarno, cairo_environment, log, 2min));
          figures.cairo = TRY(measure_gestures(screen, cairo.program, progress));
          TRY(quit(cairo.program));
        }
        return {};
      }));
  std::tie(figures.rows, figures.thread_messages) = facts;
  figures.start = median(starts);
  figures.memory = median(memories);
  if (mirror_presses.empty()) return fail("no key press was answered during the first mirror");
  figures.mirror_key = median(mirror_presses);
  figures.mirror_key_worst = std::ranges::max(mirror_presses);
  figures.mirror_presses = static_cast<double>(mirror_presses.size());
  progress(std::format("{} key presses answered during the first mirror, the slowest in {:.0f} ms",
                       mirror_presses.size(), figures.mirror_key_worst));

  progress(std::format("starting the bare window {} times", kStarts));
  const auto place = cache / "window-bare";
  const auto home = TRY(fresh_home(place / "home", 0));
  auto screen = TRY(Screen::start(kWidth, kHeight, place / "xvfb.log"));
  std::vector<double> bare_starts, bare_memories;
  for (int run = 0; run < kStarts; ++run) {
    auto started = TRY(start_settled(screen, {(own_folder() / "zarno-bench-bare-window").string()},
                                     home.environment(screen), place / "bare.log", 1min));
    bare_starts.push_back(started.settled_at);
    bare_memories.push_back(resident_megabytes(started.program.pid()));
    TRY(quit(started.program));
  }
  figures.bare_start = median(bare_starts);
  figures.bare_memory = median(bare_memories);
  return figures;
}

namespace {

// The causes of misses that the profiles gave, for the rows that share one.
constexpr std::string_view kSections =
    "in a profile of 12 s of presses (about 80 of them), the toolkit's thread works about 29 ms "
    "a press and the software renderer's raster threads about 11 ms, while the engine's threads "
    "work under 1 ms a press, none of it comparing the list: the time is the toolkit's own, in "
    "the frame after the selection moves; the slowest presses are most likely the first scroll "
    "of a start, whose paint compiles a shader in the software renderer (its compiler shows on "
    "the toolkit's thread); in a profile with call stacks of 10 presses a minute after a start, "
    "two fifths of the toolkit's thread is the renderer's paint, shader compiling within it, and "
    "the window's own batch and refresh about 3 ms a press";
constexpr std::string_view kOpening =
    "in a profile of three openings, the toolkit's thread works about 80 ms an opening now that a "
    "long text's least width is found at a few words' width (its label laid the open card's body "
    "of 10,000 characters out a character to a line, twice, 230 to 280 ms); the page is drawn "
    "about 70 ms after Enter, and what follows is the toolkit's overlay scrollbar, brought up when "
    "the page goes to its newest message, which fades it in over a second (the page is placed "
    "there in its first layout, before it is first drawn, so the person sees no scroll, but the "
    "toolkit takes any change of the scroll position for one and offers no way to tell them "
    "apart; no motion of the pointer brings it up): the window is drawn "
    "every frame for about 0.9 s while only a strip 5 pixels wide at its right edge changes, and "
    "each of those frames renders a tenth of what a whole window costs (in a mailbox of 2,000 "
    "messages, 70 ms of the program's processor for the whole fade, 690 ms with the toolkit told "
    "to redraw the whole window each frame); of the toolkit's thread in the half second after "
    "Enter, in a profile of three openings after the first two, the frame's measuring takes about "
    "a third (the weighted columns' measures, most of it Pango laying out and shaping labels: the "
    "open body of 10,000 characters 2 ms at its natural width and 3.4 ms at the pane's, the rest "
    "many short labels), the renderer's paint about a third, the batch that mounts the page about "
    "an eighth and the allocation about a tenth; turning the overlay off and on around the move "
    "hides it, but leaves the scrollbar deaf to the person's own scrolling, so it was not kept; in "
    "a profile of 10 s of openings and closings, the toolkit's thread has 55% of the samples, a "
    "fifth of them the software renderer compiling shaders, and the engine's thread 31%: it reads "
    "the list's rows from the copy again after each mark (SQLite, cleaning the snippets, their "
    "JSON), which draws nothing and is not on the way to the first drawing";

constexpr std::string_view kSelectAll =
    "it writes nothing; in a profile on the bench's own clock, the engine's threads work 9 ms "
    "after the press, no row is sent, and the toolkit's thread is then busy for the 160 ms up to "
    "the first drawing, three quarters of it in the toolkit's own functions, which a profile "
    "without its symbols cannot name, and 4 ms in the window's code (it walked every node and "
    "every list's rows for each set of a row's node, 6 ms, before it walked that list's rows "
    "only); nothing is drawn after it: the list's overlay scrollbar faded in for a second after "
    "it while the pointer rested over the list, which a motion where the pointer already was no "
    "longer brings up; with the cairo renderer the figures are the same, so neither the renderer "
    "nor its shaders are the cause";
constexpr std::string_view kTrash =
    "its write comes after the undo notice's eight seconds, outside the figure; in a profile on "
    "the bench's own clock, the event worker works 33 ms after the press and the toolkit's thread "
    "is then busy for the 175 ms up to the first drawing, three quarters of it in the toolkit's "
    "own functions, which a profile without its symbols cannot name; from there to the settled "
    "figure the frames are the undo notice coming in and the rows below moving up (the list's "
    "overlay scrollbar no longer fades in under a resting pointer: the removal leaves the list's "
    "scroll position where it was, and the second it took was the scrollbar's answer to a motion "
    "at the resting pointer's place); the cairo renderer draws the first frame some 40 ms sooner";
constexpr std::string_view kLeave =
    "in a profile on the bench's own clock, the event worker works about 0.34 s after Escape, "
    "making the keyed diff that sends each of the 9,992 rows as an insert (the search's few "
    "hundred rows are all the toolkit holds): a tenth of it was finding the rows' fields in JSON "
    "objects, before the wire form looked for them in order, and most of the rest allocating "
    "and writing the batch; the engine's thread reads the Inbox again (0.2 s) and the toolkit's "
    "thread works 0.45 s inserting the rows and binding those around the viewport, and 0.2 s "
    "more two seconds later; putting back the kept list without sending it again needs the "
    "framework's list protocol to keep a list the toolkit held before";

// The rows of the gestures in a settled program, their works ending in `renderer`, with the causes
// of their misses when `causes`.
std::vector<Row> gesture_rows(const std::string& rows, const std::string& messages,
                              std::string_view renderer, bool causes) {
  auto why = [causes](std::string_view text) { return causes ? std::string(text) : ""; };
  std::vector<Row> table{
      {.work = std::format("key press to drawn pixels, median of {} j/k, {} rows{}", kPresses, rows,
                           renderer),
       .goal = {.most = 12, .text = "12 ms"},
       .why = why(kSections)},
      {.work = std::format("key press to drawn pixels, slowest of {}{}", kPresses, renderer),
       .goal = {.most = 50, .text = "50 ms"},
       .why = why(kSections)},
      {.work = std::format("open a thread of {} messages: first drawing{}", messages, renderer),
       .goal = {.most = 30, .text = "30 ms"},
       .why = why(kOpening)},
      {.work = std::format("open a thread of {} messages: settled{}", messages, renderer),
       .goal = {.most = 150, .text = "150 ms"},
       .why = why(kOpening)},
      {.work = std::format("back from the thread to the list (Escape): first drawing{}", renderer),
       .goal = {.most = 50, .text = "50 ms"}},
  };
  // Select all and the move to Trash follow the opening: each the first drawing, held to 50 ms,
  // and the settling, to 150 ms.
  const std::pair<std::string, std::string_view> gestures[] = {
      {std::format("select all {} rows (Ctrl+A)", rows), kSelectAll},
      {"move a conversation to Trash (Backspace)", kTrash},
      {std::format("leave a search back to {} rows (Escape)", rows), kLeave}};
  for (const auto& [work, cause] : gestures) {
    table.push_back({.work = std::format("{}: first drawing{}", work, renderer),
                     .goal = {.most = 50, .text = "50 ms"},
                     .why = why(cause)});
    table.push_back({.work = std::format("{}: settled{}", work, renderer),
                     .goal = {.most = 150, .text = "150 ms"},
                     .why = why(cause)});
  }
  // Leaving the search puts back rows below the screen, which the settled figure does not show:
  // the processor that the program used does.
  table.push_back(
      {.work = std::format("leave a search back to {} rows (Escape): processor until still{}", rows,
                           renderer),
       .goal = {.most = 150, .text = "150 ms"},
       .why = why(kLeave)});
  return table;
}

std::vector<double> gesture_values(const GestureFigures& figures) {
  return {figures.key,
          figures.key_worst,
          figures.open_first,
          figures.open_settled,
          figures.close_first,
          figures.select_all_first,
          figures.select_all_settled,
          figures.trash_first,
          figures.trash_settled,
          figures.leave_first,
          figures.leave_settled,
          figures.leave_busy};
}

}  // namespace

std::vector<Row> window_rows(const WindowFigures* figures) {
  const auto rows = figures ? grouped(static_cast<std::uint64_t>(figures->rows)) : "10,000";
  const auto messages =
      figures ? grouped(static_cast<std::uint64_t>(figures->thread_messages)) : "10";
  const auto mail = grouped(kSize);
  std::vector<Row> table{
      {.work = std::format("warm start to a painted list ({} messages)", mail),
       .goal = {.most = 600, .text = "0.6 s"},
       .why = "in a profile of a warm start, timed on a loaded machine: the toolkit and libadwaita "
              "start and the libraries' symbols are bound before the window opens (0.17 s); the "
              "window's first batch, the window with the kept copy's first 40 rows, takes 0.26 to "
              "0.5 s on the toolkit's thread (the design's style sheet, which loads the fonts to "
              "measure line heights, the widgets, and the 54 rows of its lists bound), then its "
              "first frame and the renderer's warm-up (30 to 70 ms, done before the list comes); "
              "meanwhile the engine's thread reads the Inbox in 21 requests (40 rows, then 500 a "
              "request), each page made JSON by the service and read back, draws the 10,000 rows "
              "and makes them JSON for the framework, and the event worker writes them into one "
              "batch of 10.9 MB, which reaches the toolkit some 0.63 s after its first batch "
              "began, while it has been idle for 80 ms; the toolkit then applies it in 150 to "
              "210 ms, most of it binding rows 40 to 204, which it keeps bound around the "
              "viewport though some 20 are on screen (half of their binding the kernel clearing "
              "new pages for their widgets), and lays out and draws the frame in a further 0.2 "
              "s; a first screen of 210 kept rows, so that those rows are bound before the list "
              "comes, gave no faster start, and every row still crosses each hand-off: sending "
              "only the rows near the viewport is a change of the framework's list protocol"},
      {.work = std::format("memory with the list of {} rows shown", rows),
       .goal = {.most = 250, .text = "250 MB"},
       .unit = Unit::megabytes,
       .why = "in a heap profile of a warm start with 9,992 rows shown, the heap peaks at 245 MB "
              "(the rest of the figure is the fonts, the libraries and the copy's pages, mapped; "
              "the web engine's libraries, some 30 MB of it before, are opened only with the "
              "first page now): the toolkit's software GL renderer 92 MB (59 MB its two "
              "contexts, one for the display and one for the window, and 33 MB "
              "what it renders with), the widgets of the rows the toolkit binds 30 MB, "
              "the framework's JSON of the list on the engine's side 26 MB (2.5 KB a row), the "
              "drawn rows 16 MB and the rows' text on the toolkit's side 12 MB; drawing the "
              "avatars' initials off screen with cairo instead of the renderer moved 15 MB of "
              "the renderer's state to its first frame, which allocates it anyway, so it was not "
              "kept; less needs the framework's rows held in compact records on the engine's "
              "side, and a list that binds and sends only the rows near the viewport"},
      {.work = std::format("key press during the first mirror ({} messages)", mail),
       .goal = {.most = 16, .text = "usable: 16 ms"},
       .why = "in a profile of a first start with a press a second, the toolkit's thread is "
              "idle between presses and busy 100 to 350 ms after each, 60% of it after the "
              "first presses in the software renderer's shader compiler; the engine's thread "
              "applies the mirrored pages on a core of its own, so the presses are slow as the "
              "first of a program's life, not for the mirror"},
      {.work = "idle, connected",
       .goal = {.most = 0.5, .text = "under 0.5% of a core"},
       .unit = Unit::percent},
  };
  auto gestures = gesture_rows(rows, messages, "", true);
  table.insert(table.begin() + 2, std::make_move_iterator(gestures.begin()),
               std::make_move_iterator(gestures.end()));
  std::ranges::move(gesture_rows(rows, messages, " (cairo renderer)", false),
                    std::back_inserter(table));
  if (figures == nullptr) return table;
  // The window rows have one value each, shown in the column of the largest size; the bare
  // window's figures stand beside the goals they are no part of.
  std::vector<double> values{figures->start, figures->memory};
  std::ranges::move(gesture_values(figures->gestures), std::back_inserter(values));
  values.insert(values.end(), {figures->mirror_key, figures->idle});
  std::ranges::move(gesture_values(figures->cairo), std::back_inserter(values));
  for (std::size_t index = 0; index < table.size(); ++index) table[index].values = {values[index]};
  table[0].goal.text += std::format(" (a bare window {:.0f} ms)", figures->bare_start);
  table[1].goal.text += std::format(" (a bare window {:.0f} MB)", figures->bare_memory);
  return table;
}

}  // namespace zarno::bench
