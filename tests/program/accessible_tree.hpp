#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/support/child.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {

// One object that a screen reader finds in the program's windows, as the accessibility bus
// reports it: only objects that are showing are listed.
struct Accessible {
  std::string role;  // as AT-SPI names it: "push button", "list item", "text"...
  std::string name;
  std::string description;
  std::string text;            // the words of its text, as a screen reader reads a field's contents
  std::ptrdiff_t parent = -1;  // index in the tree; -1 for a window
  int x = 0;                   // the place of its top left corner within its window
  int y = 0;
  int width = 0;
  int height = 0;
  bool focusable = false;
  bool focused = false;          // it has the keyboard focus
  bool checked = false;          // a chosen radio button, a ticked check box
  bool selected = false;         // a row a list shows as chosen, as the palette's lit place
  bool enabled = true;           // it is not drawn as what cannot be used
  bool has_popup = false;        // it opens a popup: a menu button, a field's picker
  std::ptrdiff_t controls = -1;  // with a popup, the index of the popup it controls; else -1
  bool expandable = false;       // it opens and closes something, such as a menu
  bool expanded = false;         // what it opens is open
  std::optional<std::string> key_shortcuts;  // the keys a button says it is pressed by
  int weight = 0;       // the weight that text is drawn in; 0 for what holds no text
  bool elided = false;  // a label whose words are cut short with an ellipsis
  int drawn_width = 0;  // how wide a label's words are drawn, an ellipsis in place of a cut
};

// The real tree of the running program on the desktop's accessibility bus (the desktop needs a
// session bus of its own), walked from its windows down; each of `presses` is first pressed by
// name, as a screen reader's user does. Empty, with a test failure, when it could not be read.
std::vector<Accessible> accessible_tree(Desktop& desktop,
                                        const std::vector<std::string>& presses = {});
// The same walk of the windows named `window` alone: the objects of every other window are never
// asked for, so that a look at one window costs that window.
std::vector<Accessible> window_tree(Desktop& desktop, std::string_view window);

// Does `gesture` and waits up to `limit` for an object named `name` to come into sight in the
// program's windows, however briefly: a notice that clears itself after a few seconds is seen
// even where one walk of the tree takes longer. Whether it came.
bool shows_after(Desktop& desktop, const std::function<void()>& gesture, std::string_view name,
                 std::chrono::seconds limit = std::chrono::seconds(40));
// The same for several objects that come into sight one after the other, in this order, each as
// briefly as it likes: a notice that gives way to the next.
bool shows_in_turn_after(Desktop& desktop, const std::function<void()>& gesture,
                         const std::vector<std::string>& names,
                         std::chrono::seconds limit = std::chrono::seconds(40));

// Listens, from its making until it goes, for a name or a text holding `words` that comes into
// sight in the program's windows, however briefly: what happens while a test goes on with its
// gestures is watched throughout, not only where the test looks. For one thread.
class Watch {
 public:
  Watch(Desktop& desktop, std::string words);
  // Each name or text that held the words, one a line, as they came; empty while none did.
  std::string seen() const;
  // Waits until the watcher has heard everything the program told the bus before the call, so
  // that seen() holds what was on its way; a test failure when it never says so.
  void mark();

 private:
  std::filesystem::path said_;
  std::optional<platform::Child> watcher_;
};

// The object that has the keyboard focus, the first that accessible_tree() would list as focused
// (its parent is -1 here); nothing when none has it. It asks the objects on the way for their
// states alone, so it takes a fraction of the time of a walk of the whole tree.
std::optional<Accessible> focused_object(Desktop& desktop);

// The object that has the keyboard focus, as "role: name"; empty when none has it.
std::string focused(Desktop& desktop);

// The text of the field that has the keyboard focus; empty when none has it.
std::string focused_text(Desktop& desktop);

// The names in the real tree of the running program, one a line: the texts its windows show; with
// a window's name, the texts of that window alone.
std::string shown_texts(Desktop& desktop, std::string_view window = {});

// Quits the program, stops the service and starts the program again over the mail kept on the
// device, then waits until it says that it is offline; a fatal test failure when it did not.
void restart_offline(Desktop& desktop);

// Starts the program and opens a conversation of the Inbox as a page, `below` rows under the
// first; true once the page's way back has the keyboard.
bool open_conversation(Desktop& desktop, int below = 0);

// Whether `inner` lies within `outer` in the tree.
bool within(const std::vector<Accessible>& tree, std::size_t inner, std::size_t outer);

// The index of the first object of the role whose name is `name`; the tree's size when none.
std::size_t find(const std::vector<Accessible>& tree, std::string_view role, std::string_view name);

}  // namespace zarno
