// Reading and triaging mail in the real program, with real keys, against the demo service: what
// the keys did is read back from the service, and what the window showed is kept as pictures
// when RAVU_TEST_SCREENSHOTS names a folder.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/base64.hpp"
#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/link_proxy.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// A small blue square, the inline picture of the newsletter.
constexpr std::string_view kSquare =
    "iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAIAAABvFaqvAAAAH0lEQVR4nGOwzvtAFcQwatCoQaMGjRo0atCoQQNvEAA"
    "jDJhu42jjOAAAAABJRU5ErkJggg==";

// A loopback web server that answers nothing and counts who came: the place remote images of the
// newsletter point at.
class Listener {
 public:
  Listener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the loopback listener did not start";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        const int client = ::accept(socket_, nullptr, nullptr);
        if (client < 0) return;
        ++visits_;
        ::close(client);
      }
    });
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }
  int visits() const { return visits_; }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::atomic<int> visits_ = 0;
  std::thread thread_;
};

// A date header `ago` before now, so that delivered mail sorts above the demo mail in order.
std::string date_header(std::chrono::seconds ago) {
  const auto when =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - ago);
  return std::format("{:%a, %d %b %Y %H:%M:%S} +0000", when);
}

// Hands a raw message to the service as if it had just arrived.
void deliver(Desktop& desktop, const std::string& raw) {
  const auto answer = desktop.request("POST", "/__receive", raw);
  ASSERT_EQ(answer.status, 200) << answer.body;
}

// The rows of a view of the workflow that the service lists, in its order.
struct Row {
  std::string id;
  std::string from;
  bool unread = false;
};
std::vector<Row> listed(Desktop& desktop, std::string_view view) {
  std::vector<Row> rows;
  const auto value = desktop.get(std::format("/workflow/views/{}", view));
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) {
      const auto& fields = row.as_object();
      const auto* from = fields.if_contains("from");
      rows.push_back({.id = std::string(fields.at("message_id").as_string()),
                      .from = from != nullptr && from->is_string() ? std::string(from->as_string())
                                                                   : std::string(),
                      .unread = fields.at("unread").as_bool()});
    }
  }
  return rows;
}

std::vector<Row> inbox(Desktop& desktop) { return listed(desktop, "inbox"); }

std::ptrdiff_t place(const std::vector<Row>& rows, std::string_view id) {
  const auto found = std::ranges::find(rows, id, &Row::id);
  return found == rows.end() ? -1 : found - rows.begin();
}

// A text field of the conversation as the service holds it, or empty.
std::string thread_field(Desktop& desktop, std::string_view id, std::string_view field) {
  const auto value = desktop.get(std::format("/threads/{}", id));
  const auto* object = value.if_object();
  const auto* found = object != nullptr ? object->if_contains(field) : nullptr;
  return found != nullptr && found->is_string() ? std::string(found->as_string()) : std::string();
}

// A conversation of `count` messages from `sender` whose ids begin with `tag`, the newest `ago`
// old, a minute apart; the id of its row (the newest message).
std::string deliver_thread(Desktop& desktop, std::string_view sender, std::string_view tag,
                           int count, std::chrono::seconds ago) {
  for (int n = 1; n <= count; ++n) {
    deliver(
        desktop,
        std::format("From: Ada Ashby <{}>\r\nTo: you@demo.test\r\n"
                    "Subject: Steps to the launch\r\n"
                    "Message-ID: <{}-{}@zarno.test>\r\nReferences: <{}-1@zarno.test>\r\n"
                    "Date: {}\r\n\r\nStep {} of the launch plan is done.\r\n",
                    sender, tag, n, tag, date_header(ago + std::chrono::minutes(count - n)), n));
  }
  return std::format("{}-{}@zarno.test", tag, count);
}

std::string deliver_ten(Desktop& desktop, std::string_view sender, std::chrono::seconds ago) {
  return deliver_thread(desktop, sender, "ten", 10, ago);
}

// A newsletter with an inline picture, a remote picture on the loopback listener and a link.
void deliver_letter(Desktop& desktop, std::string_view sender, int port, std::chrono::seconds ago) {
  deliver(
      desktop,
      std::format("From: The Weekly Letter <{}>\r\nTo: you@demo.test\r\nSubject: This week in the "
                  "studio\r\n"
                  "Message-ID: <letter-1@zarno.test>\r\nDate: {}\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/related; boundary=part\r\n\r\n"
                  "--part\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                  "<html><body><table width=\"560\"><tr><td>"
                  "<img src=\"cid:square@zarno.test\" width=\"48\" height=\"48\" alt=\"logo\">"
                  "<h1>This week in the studio</h1>"
                  "<p>Three new pieces went up on the wall, and the open house is on Friday.</p>"
                  "<img src=\"http://127.0.0.1:{}/banner.png\" width=\"480\" height=\"120\">"
                  "<p><a href=\"https://example.org/open-house\">Read the whole letter</a></p>"
                  "</td></tr></table></body></html>\r\n"
                  "--part\r\nContent-Type: image/png\r\nContent-ID: <square@zarno.test>\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n{}\r\n--part--\r\n",
                  sender, date_header(ago), port, kSquare));
}

// Saves a picture of the window as NAME.png in the screenshot folder, when one is given.
void picture(Desktop& desktop, std::string_view name) {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) return;
  std::this_thread::sleep_for(1500ms);  // the web views paint after the tree
  EXPECT_TRUE(desktop.screenshot(std::filesystem::path(folder) / std::format("{}.png", name)));
}

// The colour of the window's pixel at a point of it, as six hex digits; empty when there is none.
std::string colour_at(Desktop& desktop, int x, int y) {
  const auto size = desktop.size();
  const auto picture = desktop.pixels();
  if (!size || x >= size->first || y >= size->second) return {};
  const auto at = (static_cast<std::size_t>(y) * size->first + x) * 3;
  if (picture.size() < at + 3) return {};
  return std::format("{:02x}{:02x}{:02x}", static_cast<unsigned char>(picture[at]),
                     static_cast<unsigned char>(picture[at + 1]),
                     static_cast<unsigned char>(picture[at + 2]));
}

// Starts the program in a window wide enough for the reader to show beside the list.
bool launch_wide(Desktop& desktop) {
  if (!desktop.launch()) return false;
  desktop.resize(1440, 900);
  std::this_thread::sleep_for(1s);
  return true;
}

// Starts the program in a window that shows the list alone, settled.
bool launch_one_column(Desktop& desktop) {
  if (!desktop.launch()) return false;
  desktop.resize(1100, 700);
  return desktop.settle("^Zarno$", 700ms, 10s);
}

// Whether the service lists the conversation of row `id` in the view as unread; none when the
// view does not list it.
std::optional<bool> unread(Desktop& desktop, std::string_view id, std::string_view view = "inbox") {
  const auto rows = listed(desktop, view);
  const auto found = std::ranges::find(rows, id, &Row::id);
  return found == rows.end() ? std::nullopt : std::optional(found->unread);
}

// The ids of the rows, in order.
std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// How many conversations the service finds for the query.
std::size_t found(Desktop& desktop, std::string_view query) {
  const auto value = desktop.get(std::format("/search?q={}", query));
  const auto* object = value.if_object();
  const auto* rows = object != nullptr ? object->if_contains("rows") : nullptr;
  return rows != nullptr && rows->is_array() ? rows->get_array().size() : 0;
}

// A point of the first link the main window draws, in the web view's blue for links; none while
// it draws none.
std::optional<std::pair<int, int>> drawn_link(Desktop& desktop) {
  const auto picture = screen_picture(desktop);
  if (!picture) return std::nullopt;
  const auto link_blue = [&](int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * picture->width + x) * 3;
    return picture->rgb.compare(at, 3, "\x00\x00\xee", 3) == 0;
  };
  std::optional<std::pair<int, int>> point;
  find_run(picture->width, picture->height, link_blue, [&](int first, int past, int y) {
    point = {(first + past) / 2, y};
    return true;
  });
  return point;
}

// The road runs in Requests, whose rows stay in order of arrival as they are read, with the
// reader beside the list.
// Presses the keys and waits until the window has drawn what they opened, and a moment more for
// the field that came with it to take the focus; a loaded machine may take seconds.
void shown_after(Desktop& desktop, std::string_view keys) {
  const auto before = desktop.pixels();
  desktop.keys(keys);
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.pixels() != before; }, 15s)) << keys;
  // and has drawn the rest of what the keys brought
  EXPECT_TRUE(desktop.settle("^Zarno$", 700ms, 10s)) << keys;
}

TEST(Reader, OpensMarksSeenKeepsNotesAndNamesAndFollowsQuickSteps) {
  // A stand-in for the desktop's opener, which notes what it was asked to open.
  platform::TempDir opener;
  const auto opened = opener.path() / "opened";
  std::ofstream(opener.path() / "xdg-open")
      << "#!/bin/sh\necho \"$1\" >> " << opened.string() << "\n";
  std::filesystem::permissions(opener.path() / "xdg-open", std::filesystem::perms::owner_all);
  Desktop desktop(Desktop::Options{
      .session_bus = true,
      .environment = {{"PATH", opener.path().string() + ":" + std::getenv("PATH")}}});
  Listener images;
  const auto ten = deliver_ten(desktop, "ada@ashby.test", 2min);
  deliver_letter(desktop, "letters@studio.test", images.port(), 1min);
  // Newest first, as the window lists them; the service's own order puts unread rows first.
  const auto order = ids(listed(desktop, "requests?order=newest"));
  ASSERT_GE(order.size(), 9u);
  ASSERT_EQ(order[0], "letter-1@zarno.test");
  ASSERT_EQ(order[1], ten);
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();

  // Enter opens the newsletter beside the list (shift+s) and marks it seen. Its inline picture
  // shows, and its remote picture is not fetched.
  desktop.keys("s");
  std::this_thread::sleep_for(2s);
  desktop.keys("shift+s Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[0], "requests") == false; }))
      << desktop.errors();
  picture(desktop, "reader-newsletter-light");
  EXPECT_EQ(images.visits(), 0);

  // Its link opens outside the program, once the web view has laid the document out. It is
  // clicked where it is drawn, found by the web view's blue for links: the place the reader opens
  // the letter at does not decide it.
  std::optional<std::pair<int, int>> link;
  EXPECT_TRUE(Desktop::wait_for([&] { return (link = drawn_link(desktop)).has_value(); }))
      << "no link in sight";
  if (link) desktop.click(link->first, link->second);
  EXPECT_TRUE(Desktop::wait_for([&] {
    return platform::files::read(opened).value_or("") == "https://example.org/open-house\n";
  })) << desktop.errors();

  // Its card offers the remote picture; loading it, pressed by its name wherever the card lies,
  // visits the loopback listener.
  accessible_tree(desktop, {"1 remote images blocked, load"});
  EXPECT_TRUE(Desktop::wait_for([&] { return images.visits() > 0; })) << desktop.errors();
  std::this_thread::sleep_for(2s);
  const auto visits = images.visits();
  EXPECT_EQ(visits, 1);
  picture(desktop, "reader-newsletter-remote");

  // The conversation of ten: the note and the name it is given are kept.
  desktop.keys("j");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, ten, "requests") == false; }))
      << desktop.errors();
  picture(desktop, "reader-thread-light");
  shown_after(desktop, "n");
  desktop.type("Call Ada about step 7");
  desktop.keys("ctrl+Tab");  // leaving the field saves the note
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return thread_field(desktop, ten, "note") == "Call Ada about step 7"; }, 30s))
      << desktop.errors();
  shown_after(desktop, "shift+n");  // the rename field takes the keys once it shows
  desktop.keys("ctrl+a");
  desktop.type("Launch plan");
  desktop.keys("Return");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return thread_field(desktop, ten, "name") == "Launch plan"; }, 30s))
      << desktop.errors();
  // The name field gone, the keys are the list's again, its cursor on the row being read.

  // Five quick steps down: the reader ends on the fifth row below, which is then seen.
  ASSERT_EQ(unread(desktop, order[6], "requests"), true);
  desktop.keys("j j j j j");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[6], "requests") == false; }))
      << desktop.errors();
  picture(desktop, "reader-five-steps");
  EXPECT_EQ(images.visits(), visits);
}

// In the Inbox, a change waits out its undo time before it is sent, and quitting inside that
// time carries it out.
TEST(Reader, ChangesWaitTheirUndoTimeAndQuittingCarriesThemOut) {
  Desktop desktop;
  const auto inbox_size = [&] { return inbox(desktop).size(); };
  const auto start = inbox_size();
  ASSERT_GE(start, 4u);
  const auto in_later = found(desktop, "state:later");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  // Undo (the toast's button, which has no key) brings the row back and nothing is sent. It is
  // clicked ("Undo", at the foot of a window of the size the program opens at) as soon as the
  // window has drawn the notice, for its undo time runs while the window draws, also under load.
  const auto before_notice = desktop.pixels();
  desktop.keys("BackSpace");
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.pixels() != before_notice; }, 15s));
  desktop.settle("^Zarno$", 300ms, 2s);
  desktop.click(525, 593);
  std::this_thread::sleep_for(10s);
  picture(desktop, "reader-undone");
  EXPECT_EQ(inbox_size(), start);

  // Backspace moves the row under the cursor to the Trash once its eight seconds are over.
  desktop.keys("BackSpace");
  picture(desktop, "reader-moved-to-trash");
  EXPECT_EQ(inbox_size(), start);
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox_size() == start - 1; }, 40s))
      << desktop.errors();

  // l puts the next conversation in Later, but only after its eight seconds.
  desktop.keys("l");
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(found(desktop, "state:later"), in_later);
  EXPECT_TRUE(Desktop::wait_for([&] { return found(desktop, "state:later") == in_later + 1; }, 40s))
      << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox_size() == start - 2; }));

  // Quitting inside the undo window carries the next trash out.
  desktop.keys("BackSpace");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  if (inbox_size() == start - 2) {
    // What was carried out locally reaches the service when the program next connects.
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
  }
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox_size() == start - 3; }, 40s))
      << desktop.errors();
}

// Where the notice's buttons are, with a little room around them for a focus ring: left, top,
// right and bottom in the window's pixels, or none when the notice does not show.
std::optional<std::array<int, 4>> notice_box(Desktop& desktop) {
  const auto tree = accessible_tree(desktop);
  const auto undo = find(tree, "button", "Undo");
  const auto dismiss = find(tree, "button", "Dismiss");
  if (undo == tree.size() || dismiss == tree.size()) return std::nullopt;
  constexpr int room = 6;
  const auto& [a, b] = std::pair(tree[undo], tree[dismiss]);
  return std::array{std::min(a.x, b.x) - room, std::min(a.y, b.y) - room,
                    std::max(a.x + a.width, b.x + b.width) + room,
                    std::max(a.y + a.height, b.y + b.height) + room};
}

// The pixels of a picture within a box, or nothing when they cannot be had.
std::string within_box(const std::optional<Picture>& shown, const std::array<int, 4>& box) {
  if (!shown) return {};
  const auto [left, top, right, bottom] = box;
  if (left < 0 || top < 0 || right > shown->width || bottom > shown->height) return {};
  std::string pixels;
  for (int y = top; y < bottom; ++y) {
    pixels += shown->rgb.substr((static_cast<std::size_t>(y) * shown->width + left) * 3,
                                static_cast<std::size_t>(right - left) * 3);
  }
  return pixels;
}

// The notice's Undo, reached with Tab, keeps the change waiting for as long as the keys stay on it,
// past its eight seconds, and keeps its ring all that time: Enter on it then takes the change back,
// and the keys go back to the list, on the row it brings back under the cursor. Tab off a notice
// whose time has run out lets the change go ahead and the notice go, the keys where Tab took them.
TEST(Reader, AnUndoThatHoldsTheKeysWaitsForThemPastItsTime) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 30s))
      << focused(desktop);
  const auto first_row = focused(desktop);
  const auto start = ids(inbox(desktop));
  ASSERT_GE(start.size(), 3u);
  const auto notice_shows = [&] { return shown_texts(desktop).contains("Undo"); };
  const auto tab = [&] {
    desktop.keys("Tab");
    std::this_thread::sleep_for(300ms);
    return focused(desktop);
  };
  // Trashes the row under the cursor and takes the keys with Tab to the notice's Undo as soon as it
  // is drawn, well within its eight seconds; gives how the notice looked before they came and
  // once they had, and where it is.
  std::array<int, 4> box{};
  const auto trash_and_reach_undo = [&](std::string& unlit, std::string& lit) {
    desktop.keys("BackSpace");
    EXPECT_TRUE(desktop.settle());
    const auto before = screen_picture(desktop);
    desktop.keys("Tab");
    EXPECT_TRUE(desktop.settle());
    const auto after = screen_picture(desktop);
    ASSERT_EQ(focused(desktop), "button: Undo");
    const auto at = notice_box(desktop);
    ASSERT_TRUE(at);
    box = *at;
    unlit = within_box(before, box);
    lit = within_box(after, box);
  };

  std::string unlit, lit;
  ASSERT_NO_FATAL_FAILURE(trash_and_reach_undo(unlit, lit));
  EXPECT_FALSE(lit.empty());
  EXPECT_TRUE(lit != unlit) << "no ring on Undo when the keys came";
  std::this_thread::sleep_for(10s);
  EXPECT_EQ(focused(desktop), "button: Undo");
  EXPECT_TRUE(lit == within_box(screen_picture(desktop), box))
      << "the ring on Undo went while it held the keys";
  EXPECT_TRUE(notice_shows());
  EXPECT_EQ(ids(inbox(desktop)), start) << "the change went ahead under the keys";
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return !notice_shows(); }, 10s));
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == first_row; }, 10s))
      << focused(desktop) << " in place of " << first_row;
  std::this_thread::sleep_for(10s);
  EXPECT_EQ(ids(inbox(desktop)), start) << "the change undone went ahead";

  ASSERT_NO_FATAL_FAILURE(trash_and_reach_undo(unlit, lit));
  std::this_thread::sleep_for(10s);
  EXPECT_TRUE(notice_shows());
  EXPECT_EQ(ids(inbox(desktop)), start) << "the change went ahead under the keys";
  // On past the notice's own close button.
  std::string now = tab();
  if (now == "button: Dismiss") now = tab();
  EXPECT_FALSE(now.empty());
  EXPECT_NE(now, "button: Undo");
  EXPECT_TRUE(Desktop::wait_for([&] { return !notice_shows(); }, 10s));
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox(desktop).size() == start.size() - 1; }, 20s))
      << desktop.errors();
  EXPECT_EQ(focused(desktop), now);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Wherever the keys are when a notice with Undo comes, one Tab or one Shift+Tab reaches it, and
// Tab on out of it goes on from where they were, as if it stood right after that place. Quitting
// with the keys on Undo, where they keep the change waiting, still carries it out.
TEST(Reader, ANoticeIsOneTabAwayFromWhereverTheKeysAreAndQuittingOnItCarriesItOut) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 30s))
      << focused(desktop);
  const auto start = inbox(desktop).size();
  ASSERT_GE(start, 3u);
  const auto notice_shows = [&] { return shown_texts(desktop).contains("Undo"); };
  // Where the keys are, without the count that a view tab's name ends with ("Inbox, 7 unread").
  const auto place = [&] {
    const auto name = focused(desktop);
    return name.substr(0, name.find(", "));
  };
  const auto press = [&](std::string_view keys) {
    desktop.keys(std::string(keys));
    std::this_thread::sleep_for(300ms);
    return place();
  };
  // A button of the rail, then the view tab after it: d trashes the lit row from either.
  const auto rail = press("Tab");
  ASSERT_TRUE(rail.starts_with("button: ")) << rail;
  const auto view_tab = press("Tab");
  ASSERT_TRUE(view_tab.starts_with("toggle button: ")) << view_tab;
  ASSERT_EQ(press("shift+Tab"), rail);

  desktop.keys("d");
  ASSERT_TRUE(Desktop::wait_for(notice_shows, 15s)) << desktop.errors();
  EXPECT_EQ(press("Tab"), "button: Undo");
  EXPECT_EQ(press("Tab"), "button: Dismiss");
  EXPECT_EQ(press("shift+Tab"), "button: Undo");
  EXPECT_EQ(press("Tab"), "button: Dismiss");
  EXPECT_EQ(press("Tab"), view_tab);
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox(desktop).size() == start - 1; }, 30s))
      << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return !notice_shows(); }, 30s));

  ASSERT_EQ(place(), view_tab);
  desktop.keys("d");
  ASSERT_TRUE(Desktop::wait_for(notice_shows, 15s)) << desktop.errors();
  EXPECT_EQ(press("shift+Tab"), "button: Undo");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  if (inbox(desktop).size() == start - 1) {
    // What was carried out locally reaches the service when the program next connects.
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
  }
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox(desktop).size() == start - 2; }, 40s))
      << desktop.errors();
}

// Three rows marked with Space and trashed are one batch request. The program's copy of the mail
// is held back, so that the request goes to the service, through a proxy that passes on the first
// two rows and answers that the third failed: the notice counts two of three with the error, and
// the third row comes back, marked again.
TEST(Reader, ABulkTrashIsOneBatchAndTheRowThatFailedReturnsMarked) {
  Desktop desktop;
  LinkProxy proxy(desktop.service_port());
  for (const auto* method : {"GET", "POST"}) {
    proxy.answer(method, "/replica/", [](const LinkProxy::Request&) {
      return LinkProxy::Reply{.status = 503, .body = R"({"error":"not now"})"};
    });
  }
  std::atomic<int> batches = 0;
  std::mutex mutex;
  std::string refused;
  proxy.answer("POST", "/batch", [&](const LinkProxy::Request& request) {
    ++batches;
    auto body = json::parse(request.body).value_or(json::Value());
    auto* targets = body.is_object() ? body.get_object().if_contains("targets") : nullptr;
    if (targets == nullptr || !targets->is_array() || targets->get_array().empty()) {
      return LinkProxy::Reply{.status = 400, .body = R"({"error":"no targets"})"};
    }
    {
      const std::scoped_lock lock(mutex);
      refused = targets->get_array().back().as_string();
    }
    targets->get_array().pop_back();
    auto passed = proxy.forward(request, json::write(body));
    auto reply = json::parse(passed.body).value_or(json::Value());
    if (passed.status != 200 || !reply.is_object()) return passed;
    auto& failed = reply.get_object()["failed"];
    if (!failed.is_array()) failed = json::Array();
    failed.get_array().push_back(json::Object{
        {"target", refused}, {"status", 409}, {"error", "the conversation is being moved"}});
    return LinkProxy::Reply{.status = 200, .body = json::write(reply)};
  });
  desktop.route_program(proxy.url());
  const auto before = ids(inbox(desktop));
  ASSERT_GE(before.size(), 4u);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  desktop.keys("space j space j space");
  EXPECT_TRUE(desktop.settle());
  desktop.keys("BackSpace");
  EXPECT_TRUE(Desktop::wait_for([&] { return inbox(desktop).size() == before.size() - 2; }, 30s))
      << desktop.errors();
  picture(desktop, "reader-bulk-partly-failed");  // while the notice shows
  EXPECT_EQ(batches, 1);
  const auto after = ids(inbox(desktop));
  EXPECT_FALSE(std::ranges::contains(after, before[0]));
  EXPECT_FALSE(std::ranges::contains(after, before[1]));
  EXPECT_TRUE(std::ranges::contains(after, before[2]));
  {
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(refused, before[2]);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A trash made on the device's copy goes out after its undo time; the service, through a proxy,
// refuses it for good. The window says so, rather than letting the row come back unexplained.
TEST(Reader, ATrashTheServiceRefusesIsToldInTheWindow) {
  Desktop desktop({.session_bus = true});
  LinkProxy proxy(desktop.service_port());
  std::atomic<int> refused = 0;
  proxy.answer("POST", "/batch", [&](const LinkProxy::Request&) {
    ++refused;
    return LinkProxy::Reply{.status = 404, .body = R"({"error":"no such message"})"};
  });
  desktop.route_program(proxy.url());
  const auto before = ids(inbox(desktop));
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  EXPECT_TRUE(desktop.settle());

  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("BackSpace"); },
      "Couldn't move 1 conversation to Trash: the server refused."))
      << desktop.errors();
  EXPECT_GE(refused, 1);
  EXPECT_EQ(ids(inbox(desktop)), before) << "the service kept the conversation";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The rows of the Requests list that the service holds.
std::vector<std::string> requests(Desktop& desktop) {
  std::vector<std::string> ids;
  const auto value = desktop.get("/workflow/views/requests");
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) {
      ids.emplace_back(row.as_object().at("message_id").as_string());
    }
  }
  return ids;
}

// In either scheme: a newsletter, the Requests list and a plain conversation beside it as they
// are drawn, and a sender approved in Requests, whose mail then shows in the Inbox.
TEST(Reader, ApprovingASenderInRequestsMovesTheirMailToTheInbox) {
  for (const std::string_view scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    Desktop desktop;
    Listener images;
    const auto ten = deliver_ten(desktop, "ada@ashby.test", 2min);
    deliver_letter(desktop, "letters@studio.test", images.port(), 1min);
    ASSERT_TRUE(std::ranges::contains(requests(desktop), ten));
    desktop.use_scheme(scheme);
    ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();

    desktop.keys("s");
    std::this_thread::sleep_for(2s);
    picture(desktop, std::format("reader-requests-{}", scheme));
    desktop.keys("shift+s Return");
    // The newsletter sets no colours of its own: it is drawn on a white page in either scheme,
    // so its black text reads on the dark one too.
    EXPECT_TRUE(Desktop::wait_for([&] { return colour_at(desktop, 1300, 600) == "ffffff"; }))
        << colour_at(desktop, 1300, 600);
    picture(desktop, std::format("reader-newsletter-{}", scheme));
    desktop.keys("j");
    picture(desktop, std::format("reader-thread-{}", scheme));

    desktop.keys("a");
    EXPECT_TRUE(Desktop::wait_for([&] { return place(inbox(desktop), ten) != -1; }, 30s))
        << desktop.errors();
    EXPECT_FALSE(std::ranges::contains(requests(desktop), ten));
    EXPECT_EQ(images.visits(), 0);
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// In Requests, rows that slide under a pointer at rest, as an approved row leaves, are not lit
// by it: the only row lit is the one the keys are on. A pointer that moves lights its row again.
TEST(Reader, RowsSlidingUnderAPointerAtRestAreNotLit) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1100, 800);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(1100, 800); }, 15s));
  desktop.keys("s");
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Every new sender waits here"); }, 30s))
      << desktop.errors();
  ASSERT_TRUE(desktop.settle());
  // The third row, under the pointer, and the fourth, at rest, at the right end of their rows.
  constexpr int x = 1060, third = 530, fourth = 650;
  const auto id = desktop.window();
  const auto point = [&](int y) {
    desktop.run({"xdotool", "mousemove", "--window", id, "400", std::to_string(y)});
    EXPECT_TRUE(desktop.settle());
  };
  point(480);
  std::string rest;
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        rest = colour_at(desktop, x, fourth);
        return !rest.empty() && rest != "000000" && colour_at(desktop, x, third) != rest;
      },
      15s))
      << "no light on the row under the pointer";

  const auto before = desktop.pixels();
  desktop.keys("a");
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.pixels() != before; }, 15s));
  EXPECT_TRUE(desktop.settle());
  std::this_thread::sleep_for(1s);
  for (int look = 0; look < 5; ++look) {
    EXPECT_EQ(colour_at(desktop, x, third), rest) << "a row lit under a pointer at rest";
    std::this_thread::sleep_for(200ms);
  }
  point(484);
  EXPECT_TRUE(Desktop::wait_for([&] { return colour_at(desktop, x, third) != rest; }, 5s))
      << "no light on the row under a pointer that moved";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In dark, an HTML body that sets no colours of its own, as a reply written here is, keeps its
// white page, framed on the reader's dark ground: the page's corners are rounded off into the
// ground around it, so that it reads as a page set in the reader rather than a white box cut out of
// it.
TEST(Reader, AnHtmlBodyInDarkIsAPageFramedOnTheReadersGround) {
  Desktop desktop({.session_bus = true});
  deliver(desktop,
          std::format("From: Ann Lee <ann@lee.test>\r\nTo: you@demo.test\r\nSubject: Lunch\r\n"
                      "Message-ID: <html-reply@zarno.test>\r\nDate: {}\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n\r\n"
                      "<p>Thanks, Friday works for me.</p>\r\n",
                      date_header(0s)));
  desktop.use_scheme("dark");
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  // The web engine is brought in by the first page it draws, not by the start.
  EXPECT_FALSE(desktop.maps("libwebkitgtk"));
  desktop.keys("s");
  std::this_thread::sleep_for(2s);
  desktop.keys("shift+s Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Lunch"); }))
      << desktop.errors();
  // The box of the white page: the rows of the window that hold a long run of white, and the
  // runs' ends. Nothing else of the dark window is white for long.
  struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  } box;
  std::string pixels;
  int width = 0;
  const auto white = [&](int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * width + x) * 3;
    return at + 3 <= pixels.size() && pixels.compare(at, 3, "\xff\xff\xff") == 0;
  };
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto size = desktop.size().value_or(std::pair(0, 0));
    width = size.first;
    pixels = desktop.pixels();
    box = {};
    find_run(width, size.second, white, [&](int start, int end, int y) {
      if (end - start >= 200) {
        box = {std::min(box.left, start), std::min(box.top, y), std::max(box.right, end - 1),
               std::max(box.bottom, y)};
      }
      return false;
    });
    return box.bottom - box.top > 20;
  })) << "no white page drawn";
  EXPECT_TRUE(desktop.maps("libwebkitgtk"));
  picture(desktop, "reader-html-dark");
  for (const auto& [x, y] : {std::pair(box.left, box.top), std::pair(box.right, box.top),
                             std::pair(box.left, box.bottom), std::pair(box.right, box.bottom)}) {
    EXPECT_FALSE(white(x, y)) << "the page's corner at " << x << "," << y
                              << " is cut square out of the dark reader";
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Whether the service holds the conversation of row `id` as read within `limit`.
bool seen_within(Desktop& desktop, std::string_view id, std::chrono::milliseconds limit) {
  return Desktop::wait_for([&] { return unread(desktop, id, "requests") == false; }, limit);
}

// Opens row `row` of Requests beside the list and, while its conversation is being drawn, steps
// to the next row: the window answers the step, turning the reader to that row, which the
// service then holds as seen. How soon is printed, not asserted: on a loaded machine the answer
// takes seconds, and the speed is the bench's to show. Shows the row again for its picture, once
// the white page of its HTML body covers the point `page` of the window when one is given.
void opens_while_answering(Desktop& desktop, std::size_t row, std::string_view name,
                           std::optional<std::pair<int, int>> page = std::nullopt) {
  const auto order = ids(listed(desktop, "requests"));
  ASSERT_LT(row + 1, order.size());
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  desktop.keys("s");
  std::this_thread::sleep_for(2s);
  desktop.keys("shift+s Return");
  for (std::size_t step = 0; step < row; ++step) desktop.keys("j");
  // The first opening of the row waits for the whole list and the message to be read in, which on
  // a machine loaded by other programs can take most of a minute; the step after it is the test.
  ASSERT_TRUE(seen_within(desktop, order[row], 60s)) << desktop.errors();
  desktop.keys("j");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(seen_within(desktop, order[row + 1], 20s)) << desktop.errors();
  std::cout << name << ": the next step was answered in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << " ms\n";
  desktop.keys("k");
  std::this_thread::sleep_for(3s);
  if (page) {
    EXPECT_TRUE(Desktop::wait_for(
        [&] { return colour_at(desktop, page->first, page->second) == "ffffff"; }, 60s))
        << colour_at(desktop, page->first, page->second);
  }
  picture(desktop, name);
  // The conversation scrolls within the reader: the window keeps the size it was given.
  EXPECT_EQ(desktop.size(), std::optional(std::pair(1440, 900)));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The seed's 4 MiB message, one word of four million letters, opens while the window keeps
// answering keys, and its text is drawn on the page, in a window that keeps its size.
TEST(Reader, TheSeedsHugeMessageOpensWhileTheWindowKeepsAnswering) {
  Desktop desktop(Desktop::Options{.scale = 8});
  const auto huge = place(listed(desktop, "requests"), "scale-stress-huge-html");
  ASSERT_GE(huge, 0);
  // A point of the page to the right of its text's column, which is white whatever line of the
  // word passes there.
  opens_while_answering(desktop, static_cast<std::size_t>(huge), "reader-huge", {{1300, 500}});
}

// A conversation of a hundred messages opens while the window keeps answering keys.
TEST(Reader, AHundredMessagesOpenWhileTheWindowKeepsAnswering) {
  Desktop desktop;
  // The row below it is one not yet read.
  deliver(desktop, std::format("From: Kim Kell <kim@kell.test>\r\nTo: you@demo.test\r\n"
                               "Subject: Lunch\r\nMessage-ID: <lunch@zarno.test>\r\n"
                               "Date: {}\r\n\r\nLunch on Thursday?\r\n",
                               date_header(2h)));
  const auto hundred = deliver_thread(desktop, "lee@long.test", "hundred", 100, 1min);
  ASSERT_EQ(place(listed(desktop, "requests"), hundred), 0);
  opens_while_answering(desktop, 0, "reader-hundred");
}

// The depth of the innermost object that holds both.
std::size_t shared_depth(const std::vector<Accessible>& tree, std::size_t a, std::size_t b) {
  std::size_t depth = 0;
  for (auto at = static_cast<std::ptrdiff_t>(a); at >= 0;
       at = tree[static_cast<std::size_t>(at)].parent) {
    if (within(tree, b, static_cast<std::size_t>(at))) {
      for (auto up = at; up >= 0; up = tree[static_cast<std::size_t>(up)].parent) ++depth;
      return depth;
    }
  }
  return depth;
}

// In a thread of three messages whose middle one carries a file, the file shows in the middle
// message's card, not under the last message.
TEST(Reader, AFileShowsInTheCardOfTheMessageItBelongsTo) {
  Desktop desktop({.session_bus = true});
  const std::array<std::string_view, 3> senders{"Ada Ashby <ada@ashby.test>",
                                                "Bo Berg <bo@berg.test>", "Cy Cole <cy@cole.test>"};
  for (int n = 1; n <= 3; ++n) {
    const auto headers = std::format(
        "From: {}\r\nTo: you@demo.test\r\nSubject: The plan\r\nMessage-ID: <plan-{}@zarno.test>\r\n"
        "References: <plan-1@zarno.test>\r\nDate: {}\r\nMIME-Version: 1.0\r\n",
        senders[n - 1], n, date_header(std::chrono::minutes(4 - n)));
    const auto words = std::format("Step {} of the plan.", n);
    deliver(desktop,
            n != 2 ? std::format("{}\r\n{}\r\n", headers, words)
                   : std::format("{}Content-Type: multipart/mixed; boundary=part\r\n\r\n"
                                 "--part\r\nContent-Type: text/plain\r\n\r\n{}\r\n"
                                 "--part\r\nContent-Type: application/pdf\r\n"
                                 "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n\r\n"
                                 "%PDF-1.4\r\n--part--\r\n",
                                 headers, words));
  }
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  desktop.keys("s");
  std::this_thread::sleep_for(2s);
  desktop.keys("shift+s Return");
  std::this_thread::sleep_for(3s);
  // The earlier messages are folded to a line each, a button named for the sender: Tab reaches
  // the middle one, and Return opens it.
  for (int stop = 0; stop < 40 && focused(desktop) != "button: Bo Berg"; ++stop) {
    desktop.keys("Tab");
  }
  ASSERT_EQ(focused(desktop), "button: Bo Berg");
  desktop.keys("Return");
  desktop.settle();
  picture(desktop, "reader-file-in-its-card");
  const auto tree = accessible_tree(desktop);
  const auto file = find(tree, "button", "plan.pdf");
  const auto middle = find(tree, "label", "Step 2 of the plan.");
  const auto last = find(tree, "label", "Step 3 of the plan.");
  ASSERT_LT(file, tree.size()) << "the file is not shown" << desktop.errors();
  ASSERT_LT(middle, tree.size());
  ASSERT_LT(last, tree.size());
  EXPECT_GT(shared_depth(tree, file, middle), shared_depth(tree, file, last));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A long conversation's one-line messages stand evenly apart, in the fold and among the cards
// alike, and an opened card that folds names its sender once, in its header, while the newest card,
// which has no header, names the sender in its head: the lines of the fold sit no closer together
// than those among the cards.
TEST(Reader, OneLineMessagesStandEvenlyApartAndAnOpenedCardNamesItsSenderOnce) {
  Desktop desktop({.session_bus = true});
  // The second conversation: Marcus Webb and Sam Rivera, twelve messages, three of them folded.
  ASSERT_TRUE(open_conversation(desktop, 1)) << desktop.errors() << focused(desktop);
  desktop.settle();
  // The tops of the one-line messages: buttons named for a sender, as wide as the fold and no
  // taller than a line.
  const auto tops = [](const std::vector<Accessible>& tree) {
    std::vector<int> found;
    const auto earlier = find(tree, "button", "Show earlier messages");
    if (earlier == tree.size()) return found;
    for (const auto& at : tree) {
      if (at.role == "button" && (at.name == "Marcus Webb" || at.name == "Sam Rivera") &&
          at.x == tree[earlier].x && at.height < 2 * tree[earlier].height) {
        found.push_back(at.y);
      }
    }
    std::ranges::sort(found);
    return found;
  };
  const auto folded = tops(accessible_tree(desktop));
  ASSERT_EQ(folded.size(), 3U) << ::testing::PrintToString(folded);
  const int apart = folded[1] - folded[0];
  EXPECT_EQ(folded[2] - folded[1], apart);

  for (int i = 0; i < 20 && focused(desktop) != "button: Show earlier messages"; ++i) {
    desktop.keys("Tab");
    std::this_thread::sleep_for(300ms);
  }
  desktop.keys("Tab Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return tops(accessible_tree(desktop)).size() == 2; }));
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  const auto lines = tops(tree);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[1] - lines[0], apart) << "folded " << apart;
  // The opened card's head shows the address beside the face, the name being in its header.
  const auto opened = find(tree, "label", "marcus@webbproperties.example");
  const auto newest = find(tree, "label", "sam@rivera.test");
  ASSERT_LT(opened, tree.size());
  ASSERT_LT(newest, tree.size());
  // The names shown in the pressable head around the address: who sent it.
  const auto head_names = [&](std::size_t address, std::string_view name) {
    auto head = tree[address].parent;
    while (head >= 0 && tree[head].role != "button") head = tree[head].parent;
    int count = 0;
    for (std::size_t i = 0; head >= 0 && i < tree.size(); ++i) {
      if (tree[i].role == "label" && tree[i].name == name &&
          within(tree, i, static_cast<std::size_t>(head))) {
        ++count;
      }
    }
    return count;
  };
  EXPECT_EQ(head_names(opened, "Marcus Webb"), 0);
  EXPECT_EQ(head_names(newest, "Sam Rivera"), 1);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The save dialog starts in the person's downloads folder, as their desktop names it: the file
// saved at once under the suggested name lands there, not where the program was started.
TEST(Reader, TheSaveDialogStartsInTheDownloadsFolder) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  const auto downloads = desktop.home() / "Fetched";
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(desktop.home() / "config");
  std::ofstream(desktop.home() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  deliver(desktop,
          std::format("From: Ada Ashby <ada@ashby.test>\r\nTo: you@demo.test\r\n"
                      "Subject: The plans\r\nMessage-ID: <plans@zarno.test>\r\nDate: {}\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=part\r\n\r\n"
                      "--part\r\nContent-Type: text/plain\r\n\r\nThe file.\r\n"
                      "--part\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Disposition: attachment; filename=\"plan.bin\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--part--\r\n",
                      date_header(1min)));
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  desktop.keys("s");
  // Requests has come, its newest row with the keyboard.
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).contains("The plans"); }))
      << focused(desktop) << "\n"
      << desktop.errors();
  desktop.keys("shift+s Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return unread(desktop, "plans@zarno.test", "requests") == false;
  })) << desktop.errors();
  // The file and its Save button show below the message once it is drawn; the button is pressed
  // by its name, as the places that the screen reader gives in the reader are not the window's.
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        const auto tree = accessible_tree(desktop);
        return find(tree, "button", "plan.bin") < tree.size() &&
               find(tree, "button", "Save") < tree.size();
      },
      40s))
      << shown_texts(desktop);
  accessible_tree(desktop, {"Save"});
  ASSERT_FALSE(desktop.window("^Save attachment$").empty()) << desktop.errors();
  ASSERT_TRUE(desktop.settle("^Save attachment$")) << desktop.errors();
  ASSERT_TRUE(desktop.focus("^Save attachment$"));
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Save attachment$", 1s).empty(); }));
  EXPECT_TRUE(Desktop::wait_for([&] { return std::filesystem::exists(downloads / "plan.bin"); }))
      << desktop.errors();
  EXPECT_EQ(platform::files::read(downloads / "plan.bin").value_or(""),
            std::string("\x00\x01\x02", 3));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A message with a binary file and one whose name climbs out of its folder and carries control
// characters: each is saved through the save dialog byte for byte, the hostile one under a
// harmless name inside the chosen folder.
TEST(Reader, SavesAttachmentsByteForByteUnderSafeNames) {
  Desktop desktop({.window_manager = true});
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7) % 256));
  const auto whole = platform::base64::encode(bytes);
  std::string encoded;
  for (std::size_t at = 0; at < whole.size(); at += 76) encoded += whole.substr(at, 76) + "\r\n";
  deliver(
      desktop,
      std::format("From: Ada Ashby <ada@ashby.test>\r\nTo: you@demo.test\r\n"
                  "Subject: The plans\r\nMessage-ID: <plans@zarno.test>\r\nDate: {}\r\n"
                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=part\r\n\r\n"
                  "--part\r\nContent-Type: text/plain\r\n\r\nBoth files.\r\n"
                  "--part\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename=\"plan.bin\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n{}"
                  "--part\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename*=utf-8''..%2F..%2Fevil%0A%1B.sh\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n{}--part--\r\n",
                  date_header(1min), encoded, encoded));
  const auto folder = desktop.home() / "saved" / "here";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  desktop.keys("s");
  std::this_thread::sleep_for(2s);
  desktop.keys("shift+s Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return unread(desktop, "plans@zarno.test", "requests") == false;
  })) << desktop.errors();
  std::this_thread::sleep_for(2s);  // the files show below the message once it is drawn
  picture(desktop, "reader-attachments");
  const auto count = [&] {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
  };
  const auto save = [&](int x, int y, std::ptrdiff_t files) {
    desktop.click(x, y);
    ASSERT_FALSE(desktop.window("^Save attachment$").empty()) << desktop.errors();
    // On a slow machine the dialog is mapped well before it is drawn and has the keyboard; keys
    // sent sooner go to the main window, where "/" opens the search.
    ASSERT_TRUE(desktop.settle("^Save attachment$")) << desktop.errors();
    ASSERT_TRUE(desktop.focus("^Save attachment$"));
    // The name field holds the suggested name; the folder goes in front of it, from the home
    // folder: a path typed from the root has the field list every folder on its way, and the
    // shared temporary folder the home lies in can hold thousands, which leaves the field
    // seconds behind the keys.
    desktop.keys("Home");
    desktop.type("~/saved/here/");
    std::this_thread::sleep_for(500ms);
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Save attachment$", 1s).empty(); }));
    // The window takes the next click once it has written the file and has the focus back.
    ASSERT_TRUE(Desktop::wait_for([&] { return count() == files; })) << desktop.errors();
    ASSERT_TRUE(desktop.focus());
    std::this_thread::sleep_for(1500ms);
  };
  // The Save buttons of the two files, in a window of the size launch_wide gives.
  save(674, 309, 1);
  picture(desktop, "reader-attachment-saved");
  save(703, 344, 2);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  ASSERT_EQ(names.size(), 2u) << desktop.errors();
  EXPECT_EQ(names[0], "_.._evil__.sh");
  EXPECT_EQ(names[1], "plan.bin");
  for (const auto& name : names) {
    EXPECT_TRUE(platform::files::read(folder / name).value_or("") == bytes) << name;
  }
  // Nothing climbed out of the chosen folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(desktop.home())) {
    if (entry.path().filename().string().contains("evil")) {
      EXPECT_EQ(entry.path().parent_path(), folder);
    }
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// When the desktop has no app for a file, opening it says so in words a person can act on, not
// in the opener's exit status.
TEST(Reader, AFileNothingOpensSaysWhatToDoInstead) {
  platform::TempDir opener;
  std::ofstream(opener.path() / "xdg-open") << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(opener.path() / "xdg-open", std::filesystem::perms::owner_all);
  Desktop desktop(Desktop::Options{
      .session_bus = true,
      .environment = {{"PATH", opener.path().string() + ":" + std::getenv("PATH")}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  shown_after(desktop, "g f");
  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("j o"); },
      "No app on this computer opens \u201clease-renewal.pdf\u201d. Save it, "
      "then open it from your files."))
      << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Escape in the note being written keeps it, as leaving the field does, and gives the keys back to
// the list: the next one steps to the next conversation instead of going into the note. Escape in
// the name being written never saves it: over a changed name it asks, Keep editing giving the
// field back with its caret where it was and nothing chosen, Discard the old title; an untouched
// one ends at once. The name typed replaces the subject the field opens with; Enter saves it.
TEST(Reader, EscapeKeepsTheNoteAndAsksBeforeDroppingAName) {
  Desktop desktop({.session_bus = true});
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_GE(order.size(), 2u);
  ASSERT_EQ(unread(desktop, order[1], newest), true);
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  shown_after(desktop, "shift+s");
  shown_after(desktop, "n");
  desktop.type("Ask about the venue");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return thread_field(desktop, order[0], "note") == "Ask about the venue"; }, 30s))
      << desktop.errors();

  desktop.keys("j");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[1], newest) == false; }))
      << desktop.errors();
  const auto asked = [&] {
    return Desktop::wait_for([&] { return shown_texts(desktop).contains("Discard changes?"); });
  };
  shown_after(desktop, "shift+n");
  desktop.keys("Escape");
  EXPECT_FALSE(asked());
  // The rename field holds the subject, all of it chosen: what is typed replaces it.
  shown_after(desktop, "shift+n");
  desktop.type("Venue");
  desktop.keys("Left Left Escape");
  EXPECT_TRUE(asked());
  desktop.keys("Escape");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return !shown_texts(desktop).contains("Discard changes?"); }));
  desktop.type("x");
  desktop.keys("Return");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return thread_field(desktop, order[1], "name") == "Venxue"; }, 30s))
      << thread_field(desktop, order[1], "name") << desktop.errors();
  // Discard, to the right of Keep editing, leaves the name as it was.
  shown_after(desktop, "shift+n");
  desktop.type("Hall");
  desktop.keys("Escape");
  ASSERT_TRUE(asked());
  desktop.keys("Tab Right space");
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Venxue"); }));
  EXPECT_FALSE(shown_texts(desktop).contains("Discard changes?"));
  EXPECT_EQ(thread_field(desktop, order[1], "name"), "Venxue");
  EXPECT_EQ(thread_field(desktop, order[0], "note"), "Ask about the venue");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A note left by Escape is one change, kept once: offline the window counts it as one change
// waiting, and written on twice more it is still one, with the newest words. Once the service is
// back it takes those words, with no earlier copy of the note to refuse as changed meanwhile.
TEST(Reader, ANoteLeftByEscapeIsOneChangeWaiting) {
  Desktop desktop({.session_bus = true});
  const auto rows = inbox(desktop);
  ASSERT_FALSE(rows.empty());
  const auto first = rows.front().id;
  ASSERT_TRUE(open_conversation(desktop)) << focused(desktop);
  // The conversation is read on the service before the service goes.
  ASSERT_TRUE(Desktop::wait_for([&] { return unread(desktop, first, "inbox") == false; }));
  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("Offline: showing mail on this device");
  })) << shown_texts(desktop);
  // The note opens with its words and the caret after them.
  for (const auto* words : {"Ask about the venue", ", the date", ", the time"}) {
    shown_after(desktop, "n");
    desktop.type(words);
    // A pause, as a person makes before leaving the field.
    std::this_thread::sleep_for(1500ms);
    desktop.keys("Escape");
    EXPECT_TRUE(Desktop::wait_for([&] {
      return shown_texts(desktop).contains("· 1 change waiting");
    })) << words
        << "\n"
        << shown_texts(desktop);
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(shown_texts(desktop).contains("changes waiting")) << words << "\n"
                                                                   << shown_texts(desktop);
  }

  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return thread_field(desktop, first, "note") == "Ask about the venue, the date, the time";
      },
      60s))
      << thread_field(desktop, first, "note") << desktop.errors();
  // Whatever was queued behind the note has had its turn once the window is back online.
  EXPECT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains("Offline"); }, 60s))
      << shown_texts(desktop);
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(desktop.service_log().contains("note changed")) << desktop.service_log();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A key that leaves the conversation's page while its note or its new name is being written keeps
// them, as leaving the field by a click does.
TEST(Reader, LeavingThePageByKeyKeepsTheNoteAndTheName) {
  Desktop desktop({.session_bus = true});
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_FALSE(order.empty());
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  for (const auto& [key, field, words] :
       {std::tuple{"n", "note", "Bring the plans"}, std::tuple{"shift+n", "name", "Plans"}}) {
    shown_after(desktop, "Return");
    shown_after(desktop, key);
    desktop.type(words);
    desktop.keys("alt+Left");
    EXPECT_TRUE(
        Desktop::wait_for([&] { return thread_field(desktop, order[0], field) == words; }, 30s))
        << field << ": " << thread_field(desktop, order[0], field) << desktop.errors();
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A note being written beside the list stays open, with the keyboard, as the window narrows past
// room for the list beside it and widens again: every word typed across both is the note's, and
// none of them, the list's letters among them, acts on the list or opens a message.
TEST(Reader, ANoteBeingWrittenKeepsItsWordsAndItsFocusAcrossANarrowingAndAWidening) {
  Desktop desktop;
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_FALSE(order.empty());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1600, 1000);
  std::this_thread::sleep_for(1s);
  shown_after(desktop, "shift+s");
  shown_after(desktop, "n");
  desktop.type("Bring");
  desktop.resize(800, 600);
  ASSERT_TRUE(desktop.settle("^Zarno$", 700ms, 10s));
  desktop.type(" all plans");
  desktop.resize(1600, 1000);
  ASSERT_TRUE(desktop.settle("^Zarno$", 700ms, 10s));
  desktop.type(" c");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return thread_field(desktop, order[0], "note") == "Bring all plans c"; }, 30s))
      << thread_field(desktop, order[0], "note") << desktop.errors();
  EXPECT_EQ(desktop.window("^New message$", 0s), "");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// What the list's letters would change, as the service holds it: the rows of Inbox, whole
// (read, pinned, their state), in their order.
std::string mail_held(Desktop& desktop) {
  const auto value = desktop.get("/workflow/views/inbox?order=newest");
  const auto* page = value.if_object();
  EXPECT_TRUE(page != nullptr && page->contains("rows")) << json::write(value);
  return page != nullptr && page->contains("rows") ? json::write(page->at("rows")) : std::string();
}

// n and Shift+N in a one-column list, where no conversation is loaded, open nothing, and say so;
// the words typed at once after them, whose letters are the list's own keys (Later, select, pin,
// trash, done, write), are dropped, and no mail changes: online, and offline with the service
// stopped, whose changes would be sent once it is back.
TEST(Reader, WordsTypedAfterNOrShiftNWithNoConversationLoadedAreDroppedAndSaidWhy) {
  Desktop desktop({.session_bus = true});
  const auto before = mail_held(desktop);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(launch_one_column(desktop)) << desktop.errors();
  const auto dropped = [&](std::string_view key, std::string_view notice) {
    // The keys come once the list's row has them, as a person types once the list is there.
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 30s))
        << focused(desktop);
    // The notice shows for a few seconds, fewer than one walk of the tree may take on a loaded
    // desktop: it is heard as it comes.
    EXPECT_TRUE(shows_after(
        desktop,
        [&] { desktop.keys(std::format("{} f o l l o w space u p space a d d c", key), 30ms); },
        notice))
        << key << ": " << shown_texts(desktop);
    // Past the time the keys wait for a field, and past a change's undo time.
    std::this_thread::sleep_for(9s);
    EXPECT_FALSE(desktop.size("^New message$").has_value()) << key;
    EXPECT_FALSE(shown_texts(desktop).contains("follow")) << key << ": " << shown_texts(desktop);
    EXPECT_FALSE(shown_texts(desktop).contains("change waiting")) << key;
  };
  dropped("n", "No conversation to write a note on");
  EXPECT_EQ(mail_held(desktop), before);

  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("Offline: showing mail on this device");
  })) << shown_texts(desktop);
  dropped("shift+n", "No conversation to rename");
  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return !shown_texts(desktop).contains("Offline: showing mail on this device"); }, 60s))
      << shown_texts(desktop);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(mail_held(desktop), before);
  // Nothing of the n or the Shift+N is left to take the keys later: the conversation opened next
  // has them on its page, not in its note or its name.
  desktop.keys("Return");
  ASSERT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Note — only you"); }, 30s))
      << shown_texts(desktop);
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(focused(desktop).starts_with("text")) << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The words typed after n or Shift+N with no conversation loaded, more slowly than a run of
// typing, find their letters dropped too while the notice stands, which says so: l, Space, u and
// p leave the mail as it was. A key that writes no letter, Escape, ends them, and the list's keys
// act at once again.
TEST(Reader, WordsTypedSlowlyAfterNWithNoConversationLoadedAreDroppedUntilEscape) {
  Desktop desktop({.session_bus = true});
  const auto before = mail_held(desktop);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(launch_one_column(desktop)) << desktop.errors();
  const auto on_the_list = [&] {
    return Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 30s);
  };
  for (const auto& [key, notice] : {std::pair{"n", "No conversation to write a note on"},
                                    {"shift+n", "No conversation to rename"}}) {
    ASSERT_TRUE(on_the_list()) << focused(desktop);
    EXPECT_TRUE(shows_after(
        desktop, [&] { desktop.keys(std::format("{} f o l l o w space u p", key), 700ms); },
        std::format("{}: the keys typed after it were ignored", notice)))
        << key << ": " << shown_texts(desktop);
    // Past a change's undo time.
    std::this_thread::sleep_for(9s);
    EXPECT_EQ(mail_held(desktop), before) << key;
    EXPECT_FALSE(shown_texts(desktop).contains("change waiting")) << key;
  }
  ASSERT_TRUE(on_the_list()) << focused(desktop);
  desktop.keys("n Escape space", 700ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("1 selected"); }, 20s))
      << shown_texts(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Where there is no conversation to rename (Drafts, whose rows open in compose), the name typed
// after Shift+N is dropped: its c never opens a new message.
TEST(Reader, ANameTypedAfterShiftNWithNoConversationToRenameIsDropped) {
  Desktop desktop;
  ASSERT_TRUE(launch_one_column(desktop)) << desktop.errors();
  desktop.keys("g d");
  ASSERT_TRUE(desktop.settle("^Zarno$", 700ms, 10s));
  desktop.keys("shift+n c", 30ms);
  std::this_thread::sleep_for(8s);
  EXPECT_FALSE(desktop.size("^New message$").has_value());
  // The keys typed next are the list's again.
  desktop.keys("c");
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.size("^New message$").has_value(); }, 20s))
      << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A note and a name typed the moment their keys are pressed, with letters that are the list's own
// keys (Requests, Later, approve, decline, done, note), keep every letter, and change no mail.
TEST(Reader, ANoteAndANameTypedAtOnceAfterTheirKeysKeepEveryLetter) {
  Desktop desktop;
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_GE(order.size(), 2u);
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  shown_after(desktop, "shift+s");
  desktop.keys("n s l a d e", 30ms);
  desktop.keys("Escape");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return thread_field(desktop, order[0], "note") == "slade"; }, 30s))
      << thread_field(desktop, order[0], "note") << desktop.errors();
  desktop.keys("shift+n d e a l s", 30ms);
  desktop.keys("Return");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return thread_field(desktop, order[0], "name") == "deals"; }, 30s))
      << thread_field(desktop, order[0], "name") << desktop.errors();
  // A change the letters started in the list is sent once its undo time is over.
  std::this_thread::sleep_for(9s);
  EXPECT_EQ(ids(listed(desktop, newest)), order);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In a long list, the row read keeps the cursor: the next key steps on from it, one row, down
// with j and up with k.
TEST(Reader, ReadingARowOfALongListKeepsTheCursorOnIt) {
  Desktop desktop(Desktop::Options{.scale = 1000});
  // The window lists the unread first; newest first, the service keeps a row read in its place.
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_GE(order.size(), 100u);
  for (std::size_t row = 0; row <= 4; ++row) {
    ASSERT_EQ(unread(desktop, order[row], newest), true) << row;
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("j j Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[2], newest) == false; }))
      << desktop.errors();
  std::this_thread::sleep_for(1s);
  desktop.keys("j");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[3], newest) == false; }))
      << desktop.errors();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(unread(desktop, order[4], newest), true);
  // Up past the row read before to the one above it, and no further.
  desktop.keys("k k", 500ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[1], newest) == false; }))
      << desktop.errors();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(unread(desktop, order[0], newest), true);
  EXPECT_EQ(unread(desktop, order[4], newest), true);
}

// Whether the service holds the conversation pinned.
bool pinned(Desktop& desktop, std::string_view id) {
  const auto value = desktop.get(std::format("/threads/{}", id));
  const auto* object = value.if_object();
  const auto* found = object != nullptr ? object->if_contains("pinned") : nullptr;
  return found != nullptr && found->is_bool() && found->get_bool();
}

// The subject of the conversation's first message as the service holds it, or empty.
std::string first_subject(Desktop& desktop, std::string_view id) {
  const auto value = desktop.get(std::format("/threads/{}", id));
  const auto* object = value.if_object();
  const auto* messages = object != nullptr ? object->if_contains("messages") : nullptr;
  if (messages == nullptr || !messages->is_array() || messages->as_array().empty()) return {};
  const auto* subject = messages->as_array().front().as_object().if_contains("subject");
  return subject != nullptr && subject->is_string() ? std::string(subject->as_string())
                                                    : std::string();
}

// A conversation open in the reader that another client moves out of the list stays the one
// read: the neighbour is neither opened nor marked read, and the pin and trash keys act on the
// conversation open, as its own Pin button does, not on a row the person never chose. Alone in
// the window and beside the list alike.
TEST(Reader, AConversationMovedElsewhereStaysOpenAndTheKeysStayOnIt) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "beside the list" : "alone in the window");
    Desktop desktop(Desktop::Options{.scale = 1000});
    constexpr std::string_view newest = "inbox?order=newest";
    const auto order = ids(listed(desktop, newest));
    ASSERT_GE(order.size(), 3u);
    ASSERT_EQ(unread(desktop, order[1], newest), true);
    ASSERT_TRUE(wide ? launch_wide(desktop) : launch_one_column(desktop)) << desktop.errors();
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[0], newest) == false; }))
        << desktop.errors();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(
        desktop.request("POST", std::format("/threads/{}/move", order[0]), R"({"view":"reading"})")
            .status,
        200);
    ASSERT_TRUE(Desktop::wait_for([&] { return !unread(desktop, order[0], newest); }));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(unread(desktop, order[1], newest), true) << desktop.errors();
    ASSERT_FALSE(pinned(desktop, order[0]));
    desktop.keys("p");
    EXPECT_TRUE(Desktop::wait_for([&] { return pinned(desktop, order[0]); }, 20s))
        << desktop.errors();
    EXPECT_FALSE(pinned(desktop, order[1]));
    // The trash key, once its undo time is over, took the conversation open and no row.
    desktop.keys("d");
    EXPECT_TRUE(Desktop::wait_for([&] { return !unread(desktop, order[0], "reading"); }, 30s))
        << desktop.errors();
    EXPECT_TRUE(unread(desktop, order[1], newest).has_value()) << desktop.errors();
  }
}

// Whether the keys come, within half a minute, to the conversation of that subject held in the
// reader after it left the list, and not to a row of the list.
bool keys_on_the_held(Desktop& desktop, std::string_view subject) {
  return Desktop::wait_for(
      [&] {
        const auto now = focused(desktop);
        return !now.starts_with("list item: ") && now.contains(subject);
      },
      30s);
}

// Beside the list, a conversation read far down it that another client moves out of the list
// keeps the keys, and the focus goes with them to the reader, named as that conversation, while
// the list stays where it was: no row of the list is focused. The trash key takes that
// conversation and no row; the keys then come back to the list, on the row that took its place.
TEST(Reader, BesideTheListAConversationMovedElsewhereHoldsTheFocusWithTheKeys) {
  Desktop desktop(Desktop::Options{.scale = 1000, .session_bus = true});
  // The service's own order of the view is the window's; newest first, it keeps a row read in
  // its place.
  const auto order = ids(listed(desktop, "inbox?limit=500"));
  constexpr std::string_view newest = "inbox?order=newest&limit=500";
  constexpr std::size_t deep = 40;
  ASSERT_GT(order.size(), deep + 1);
  for (std::size_t row = 0; row <= deep + 1; ++row) {
    ASSERT_EQ(unread(desktop, order[row], newest), true) << row;
  }
  const auto held = order[deep];
  const auto subject = first_subject(desktop, held);
  ASSERT_FALSE(subject.empty());
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  shown_after(desktop, "shift+s");
  std::string steps = "j";
  for (std::size_t row = 1; row < deep; ++row) steps += " j";
  desktop.keys(steps, 40ms);
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        return focused(desktop).starts_with("list item: ") && focused(desktop).contains(subject);
      },
      30s))
      << focused(desktop) << " " << subject;
  ASSERT_TRUE(Desktop::wait_for([&] { return unread(desktop, held, newest) == false; }, 30s))
      << desktop.errors();
  ASSERT_EQ(desktop.request("POST", std::format("/threads/{}/move", held), R"({"view":"reading"})")
                .status,
            200);
  EXPECT_TRUE(keys_on_the_held(desktop, subject)) << focused(desktop);
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(focused(desktop).starts_with("list item: ")) << focused(desktop);
  desktop.keys("d");
  EXPECT_TRUE(Desktop::wait_for([&] { return !unread(desktop, held, "reading"); }, 30s))
      << desktop.errors();
  EXPECT_TRUE(unread(desktop, order[0], newest).has_value());
  EXPECT_TRUE(unread(desktop, order[deep + 1], newest).has_value());
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }))
      << focused(desktop);
  // The next trash takes the row the keyboard is on.
  const auto row = focused(desktop);
  std::string next;
  for (std::size_t at = 0; at < std::min<std::size_t>(order.size(), 2 * deep) && next.empty();
       ++at) {
    if (order[at] != held && row.contains(std::format("{},", first_subject(desktop, order[at])))) {
      next = order[at];
    }
  }
  ASSERT_FALSE(next.empty()) << row;
  desktop.keys("d");
  EXPECT_TRUE(Desktop::wait_for([&] { return !unread(desktop, next, newest); }, 30s))
      << desktop.errors();
  EXPECT_TRUE(unread(desktop, order[0], newest).has_value());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Beside the list, a conversation held open after another client moved it out of the list,
// where it was the last row, keeps the keys, and the focus goes with them to the reader, named as
// that conversation: the row above, which the cursor waits on, is not focused. `k` from there goes
// to that row.
TEST(Reader, UpFromAHeldConversationThatWasTheLastRowGoesToTheRowAboveIt) {
  Desktop desktop(Desktop::Options{.session_bus = true});
  const auto rows = desktop.get("/workflow/views/inbox?limit=500").at("rows").as_array();
  ASSERT_GE(rows.size(), 3u);
  // A row as a screen reader names it, up to its subject.
  const auto row_of = [](const std::string& focused) {
    const auto subject = focused.find(", ");
    return subject == std::string::npos ? focused
                                        : focused.substr(0, focused.find(", ", subject + 2));
  };
  const auto on_row = [&](const std::string& row) {
    return Desktop::wait_for([&] { return row_of(focused(desktop)) == row; }, 30s);
  };
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  shown_after(desktop, "shift+s");
  std::string steps = "j";
  for (std::size_t row = 0; row < rows.size(); ++row) steps += " j";
  desktop.keys(steps, 40ms);
  desktop.settle("^Zarno$", 700ms, 10s);
  const auto last = row_of(focused(desktop));
  ASSERT_TRUE(last.starts_with("list item: ")) << last;
  desktop.keys("k");
  ASSERT_TRUE(Desktop::wait_for([&] { return row_of(focused(desktop)) != last; }, 30s));
  desktop.settle("^Zarno$", 700ms, 10s);
  const auto above = row_of(focused(desktop));
  desktop.keys("j");
  ASSERT_TRUE(on_row(last)) << focused(desktop);
  std::vector<std::string> held;
  for (const auto& row : rows) {
    const auto& fields = row.as_object();
    const auto text = [&](std::string_view name) {
      const auto* value = fields.if_contains(name);
      return value != nullptr && value->is_string() ? std::string(value->as_string())
                                                    : std::string();
    };
    const auto sender = text("from_name").empty() ? text("from") : text("from_name");
    if (std::format("list item: {}, {}", sender, text("subject")) == last) {
      held.push_back(text("message_id"));
    }
  }
  ASSERT_EQ(held.size(), 1u) << last;
  ASSERT_EQ(
      desktop.request("POST", std::format("/threads/{}/move", held[0]), R"({"view":"reading"})")
          .status,
      200);
  // The row goes from the list.
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        return std::ranges::none_of(accessible_tree(desktop), [&](const Accessible& object) {
          return object.role == "list item" && object.name.starts_with(last.substr(11) + ",");
        });
      },
      30s));
  const auto subject = last.substr(last.find(", ") + 2);
  EXPECT_TRUE(keys_on_the_held(desktop, subject)) << focused(desktop);
  desktop.settle("^Zarno$", 700ms, 10s);
  EXPECT_FALSE(focused(desktop).starts_with("list item: ")) << focused(desktop);
  // The title with the keys is ringed: the accent runs along its top and its foot, nearly as wide
  // as the screen reader finds it.
  const auto tree = accessible_tree(desktop);
  const auto title = std::ranges::find_if(tree, [](const Accessible& at) { return at.focused; });
  const auto shown = screen_picture(desktop);
  ASSERT_TRUE(title != tree.end() && shown);
  int edges = 0;
  find_run(
      shown->width, shown->height, [&](int x, int y) { return shown->accent(x, y); },
      [&](int start, int end, int y) {
        if (y >= title->y - 6 && y <= title->y + title->height + 6 &&
            end - start >= title->width * 9 / 10) {
          ++edges;
        }
        return false;
      });
  EXPECT_GE(edges, 2) << "no ring round " << title->name;
  desktop.keys("k");
  EXPECT_TRUE(on_row(above)) << above << " / " << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Steps typed faster than the window answers them all land, and Enter then opens the row the
// cursor shows. The program is held still while the keys are typed, so that it finds them all
// waiting behind the first step, as a busy machine hands them over.
TEST(Reader, EnterAfterFastStepsOpensTheRowTheCursorShows) {
  Desktop desktop(Desktop::Options{.scale = 1000});
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_GE(order.size(), 100u);
  for (std::size_t row = 9; row <= 11; ++row) {
    ASSERT_EQ(unread(desktop, order[row], newest), true) << row;
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.signal(SIGSTOP);
  desktop.keys("j j j j j j j j j j Return", 20ms);
  desktop.signal(SIGCONT);
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[10], newest) == false; }))
      << desktop.errors();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(unread(desktop, order[9], newest), true);
  EXPECT_EQ(unread(desktop, order[11], newest), true);
}

// Switching to the split layout, the reader beside the list shows the row the cursor is on (and
// so marks that one seen), not a row read before or none at all.
TEST(Reader, TheSplitLayoutOpensOnTheRowTheCursorIsOn) {
  Desktop desktop(Desktop::Options{.scale = 1000});
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_GE(order.size(), 100u);
  ASSERT_EQ(unread(desktop, order[2], newest), true);
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  desktop.keys("j j");
  std::this_thread::sleep_for(1s);
  desktop.keys("shift+s");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread(desktop, order[2], newest) == false; }))
      << desktop.errors();
  EXPECT_EQ(unread(desktop, order[1], newest), true);
  EXPECT_EQ(unread(desktop, order[3], newest), true);
}

// The conversations come from the service alone, each some seconds late, so that the reader is
// seen while it loads: the program's copy of the mail is held back.
void slow_threads(LinkProxy& proxy, std::chrono::seconds late) {
  for (const auto* method : {"GET", "POST"}) {
    proxy.answer(method, "/replica/", [](const LinkProxy::Request&) {
      return LinkProxy::Reply{.status = 503, .body = R"({"error":"not now"})"};
    });
  }
  proxy.answer("GET", "/threads/", [&proxy, late](const LinkProxy::Request& request) {
    std::this_thread::sleep_for(late);
    return proxy.forward(request, request.body);
  });
}

// While a conversation loads beside the list, the reader keeps its width. A conversation read as
// a page in a narrow window and closed, the window widened again: the reader beside the list
// shows the row under the cursor, loaded, instead of waiting for ever.
// At the window's first size the thread's verbs stand in a row (wrapped at most once), not one
// per line above the title.
TEST(Reader, TheVerbsOfAThreadPageStandInARowAtTheFirstSize) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(800, 650);
  std::this_thread::sleep_for(1s);
  desktop.keys("Return");
  ASSERT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Note — only you"); }, 30s))
      << desktop.errors();
  picture(desktop, "reader-verbs-800");
  const auto tree = accessible_tree(desktop);
  const auto reply = find(tree, "button", "Reply");
  const auto trash = find(tree, "button", "Trash");
  ASSERT_LT(reply, tree.size()) << desktop.errors();
  ASSERT_LT(trash, tree.size());
  auto holder = tree[reply].parent;
  while (holder >= 0 && !within(tree, trash, static_cast<std::size_t>(holder))) {
    holder = tree[static_cast<std::size_t>(holder)].parent;
  }
  ASSERT_GE(holder, 0);
  EXPECT_LT(tree[static_cast<std::size_t>(holder)].height, 3 * tree[reply].height)
      << "the verbs row is " << tree[static_cast<std::size_t>(holder)].height << " high";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A conversation opened as a page gives the keys to its newest message when it comes only if the
// person has not moved them while it loads: the palette opened at once, while it loads, keeps its
// field, and every letter typed before and after the conversation came is the palette's, none a
// conversation's key.
TEST(Reader, ThePaletteOpenedWhileAPageLoadsKeepsTheKeysWhenItComes) {
  Desktop desktop({.session_bus = true});
  LinkProxy proxy(desktop.service_port());
  slow_threads(proxy, 6s);
  desktop.route_program(proxy.url());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(800, 650);
  std::this_thread::sleep_for(1s);
  desktop.keys("Return ctrl+k l s d", 30ms);
  ASSERT_FALSE(shown_texts(desktop).contains("Note — only you")) << "the conversation came at once";
  ASSERT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Note — only you"); }, 30s))
      << desktop.errors();
  std::this_thread::sleep_for(1s);
  desktop.type("zq");
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("lsdzq”"); }, 5s))
      << "the letters went elsewhere; the focus: " << focused(desktop);
  EXPECT_TRUE(focused(desktop).starts_with("entry: Search mail, or jump")) << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

TEST(Reader, TheReaderBesideTheListLoadsAtItsWidthAndAfterTheWindowWidens) {
  Desktop desktop({.session_bus = true});
  LinkProxy proxy(desktop.service_port());
  slow_threads(proxy, 6s);
  desktop.route_program(proxy.url());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1280, 800);
  std::this_thread::sleep_for(1s);
  desktop.keys("shift+s");
  std::this_thread::sleep_for(1s);
  const auto tree = accessible_tree(desktop);
  const auto loading = find(tree, "label", "Loading the conversation…");
  ASSERT_LT(loading, tree.size()) << "the reader is not loading" << desktop.errors();
  EXPECT_GT(tree[loading].width, 200);
  picture(desktop, "reader-loading");

  const auto loaded = [&] {
    const auto texts = shown_texts(desktop);
    return texts.contains("Note — only you") && !texts.contains("Loading the conversation…");
  };
  EXPECT_TRUE(Desktop::wait_for(loaded, 30s)) << desktop.errors();
  desktop.resize(640, 480);
  std::this_thread::sleep_for(1s);
  shown_after(desktop, "j Return");
  desktop.keys("Escape");
  std::this_thread::sleep_for(1s);
  desktop.resize(1280, 800);
  EXPECT_TRUE(Desktop::wait_for(loaded, 30s)) << desktop.errors();
  picture(desktop, "reader-after-widening");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The subject of the generated conversation that the list shows chosen, and the one the reader
// beside it shows as its title; empty where there is none.
struct OnScreen {
  std::string chosen;
  std::string read;
};
OnScreen on_screen(Desktop& desktop) {
  constexpr std::string_view subject = "Scale message ";
  const auto tree = accessible_tree(desktop);
  OnScreen seen;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto& object = tree[i];
    if (object.role == "list item" && object.selected) {
      // The row's name runs on after the subject with its sender and time.
      for (std::size_t j = i + 1; j < tree.size() && within(tree, j, i); ++j) {
        if (tree[j].name.starts_with(subject)) seen.chosen = tree[j].name;
      }
    } else if (object.role == "label" && object.name.starts_with(subject) && seen.read.empty()) {
      bool in_row = false;
      for (auto up = object.parent; up >= 0 && !in_row; up = tree[up].parent) {
        in_row = tree[up].role == "list item";
      }
      if (!in_row) seen.read = object.name;
    }
  }
  return seen;
}

// Read as a page in a window too narrow for the reader beside the list, with the split layout
// chosen, and stepped on twice: widened, the window shows the row stepped to both chosen in the
// list and in the reader beside it, and the Later key moves that conversation, the one on screen.
TEST(Reader, WideningAfterStepsInANarrowReaderShowsTheRowSteppedToBesideTheList) {
  Desktop desktop({.scale = 60, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(800, 650);
  std::this_thread::sleep_for(1s);
  shown_after(desktop, "shift+s");
  shown_after(desktop, "Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return !on_screen(desktop).read.empty(); }, 30s))
      << desktop.errors();
  const auto first = on_screen(desktop).read;
  shown_after(desktop, "j");
  shown_after(desktop, "j");
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        const auto read = on_screen(desktop).read;
        return !read.empty() && read != first;
      },
      30s))
      << "the steps did not reach the reader" << desktop.errors();
  const auto stepped_to = on_screen(desktop).read;
  desktop.resize(1500, 950);
  OnScreen seen;
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        seen = on_screen(desktop);
        return !seen.chosen.empty() && !seen.read.empty();
      },
      30s))
      << desktop.errors();
  EXPECT_EQ(seen.read, stepped_to);
  EXPECT_EQ(seen.chosen, seen.read);
  picture(desktop, "reader-widened-after-steps");

  // "Scale message N lane M" is the conversation scale-00000N.
  const auto number = seen.read.substr(std::string_view("Scale message ").size());
  const auto id = std::format("scale-{:0>6}", number.substr(0, number.find(' ')));
  ASSERT_NE(thread_field(desktop, id, "state"), "later") << id;
  ASSERT_EQ(found(desktop, "state:later"), 0u);
  desktop.keys("Escape l");
  EXPECT_TRUE(Desktop::wait_for([&] { return thread_field(desktop, id, "state") == "later"; }, 40s))
      << id << " stayed where it was; " << found(desktop, "state:later")
      << " conversation(s) went to Later" << desktop.errors();
  EXPECT_EQ(found(desktop, "state:later"), 1u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The desk's copies of notes and names being written that lie in the program's data folder.
std::vector<std::filesystem::path> words_copies(Desktop& desktop) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator walk(desktop.data(), error), end;
       !error && walk != end; walk.increment(error)) {
    const auto name = walk->path().filename();
    if (name == "note.json" || name == "name.json") found.push_back(walk->path());
  }
  return found;
}

// Kills the program as a crash or a power cut would, once the words typed are a few seconds old
// and their copy is on the desk; gives the conversation the copy is of.
std::string kill_with_words_kept(Desktop& desktop) {
  std::this_thread::sleep_for(3s);
  const auto copies = words_copies(desktop);
  EXPECT_EQ(copies.size(), 1u);
  desktop.kill(SIGKILL);
  if (copies.empty()) return {};
  const auto record = json::parse(platform::files::read(copies.front()).value_or(""));
  const auto* thread =
      record && record->is_object() ? record->as_object().if_contains("thread") : nullptr;
  return thread != nullptr && thread->is_string() ? std::string(thread->as_string()) : "";
}

// A note or a name being written when the program is killed comes back at the next start in its
// conversation's field, with the keys and a notice that says it is not yet saved; the words typed
// on join them, and saving takes the desk's copy away. Words whose conversation is gone are shown
// in the notice.
TEST(Reader, ANoteOrANameBeingWrittenAtAKillComesBackInItsField) {
  Desktop desktop({.session_bus = true});
  constexpr std::string_view newest = "inbox?order=newest";
  const auto order = ids(listed(desktop, newest));
  ASSERT_FALSE(order.empty());
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  shown_after(desktop, "shift+s");
  shown_after(desktop, "n");
  desktop.type("Ask about the venue");
  const auto noted = kill_with_words_kept(desktop);
  ASSERT_EQ(noted, order[0]);
  ASSERT_EQ(thread_field(desktop, noted, "note"), "");

  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return shown_texts(desktop).contains(
            "The note you were writing when Zarno stopped is back in its conversation, not yet "
            "saved");
      },
      30s))
      << shown_texts(desktop) << desktop.errors();
  ASSERT_TRUE(
      Desktop::wait_for([&] { return focused_text(desktop) == "Ask about the venue"; }, 30s))
      << focused_text(desktop);
  desktop.type(" on Friday");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return thread_field(desktop, order[0], "note") == "Ask about the venue on Friday"; },
      30s))
      << thread_field(desktop, order[0], "note") << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return words_copies(desktop).empty(); }));

  desktop.keys("j");
  shown_after(desktop, "shift+n");
  desktop.type("Venue hall");
  const auto named = kill_with_words_kept(desktop);
  ASSERT_FALSE(named.empty());
  ASSERT_NE(thread_field(desktop, named, "name"), "Venue hall");
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return shown_texts(desktop).contains(
            "The name you were typing when Zarno stopped is back in its conversation");
      },
      30s))
      << shown_texts(desktop) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused_text(desktop) == "Venue hall"; }, 30s))
      << focused(desktop) << "\n"
      << shown_texts(desktop);
  // The name comes back as the note does: the caret at its end, nothing chosen, so that the
  // letters typed next go on after it.
  desktop.type(" 2027");
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return thread_field(desktop, named, "name") == "Venue hall 2027"; }, 30s))
      << thread_field(desktop, named, "name") << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return words_copies(desktop).empty(); }));
  EXPECT_EQ(thread_field(desktop, order[0], "note"), "Ask about the venue on Friday");

  // A note kept for a conversation no longer there.
  shown_after(desktop, "n");
  desktop.type("Lost words");
  ASSERT_FALSE(kill_with_words_kept(desktop).empty());
  const auto copy = words_copies(desktop).front();
  const auto record = platform::files::read(copy);
  ASSERT_TRUE(record && record->contains("Lost words")) << record.value_or("");
  const auto kept = json::parse(*record);
  ASSERT_TRUE(kept && kept->is_object()) << *record;
  const std::string words(kept->at("text").as_string());
  ASSERT_TRUE(platform::files::write_atomic(
      copy, std::format(R"({{"thread":"no-such-conversation","text":"{}"}})", words)));
  ASSERT_TRUE(launch_wide(desktop)) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return shown_texts(desktop).contains(
            "The note you were writing when Zarno stopped was for a conversation that is gone: "
            "\u201c" +
            words + "\u201d");
      },
      30s))
      << shown_texts(desktop) << desktop.errors();
  EXPECT_TRUE(words_copies(desktop).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace

}  // namespace zarno
