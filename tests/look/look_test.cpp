/*
 * Builds windows as JSON operations, applies them to a real GTK window and checks what GTK laid
 * out and coloured. The window functions return one batch whose first operation is the design, so
 * the nodes created after it are styled by it. in_every_look runs a test body for four
 * combinations of look and colour scheme, and the body then drives a WindowDriver: apply the
 * batch, wait until the window is shown, set focus or states, let it settle, take a picture and
 * measure. Nodes are found again by the "id" given to them in the batch, and a list's row by the
 * list's id, a slash and the row's key, so ids in the builders and in the tests must change
 * together.
 */
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "ravu/core/ui/tree.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "src/theme/theme.hpp"

// Both looks, light and dark, on a mail window made of the widget kit's kinds. The pictures stay
// in the folder that RAVU_TEST_SCREENSHOTS names, for a person to look at.
namespace zarno::theme {
namespace {

namespace json = platform::json;
namespace ui = ravu::ui;
using namespace ravu::native::testing;
using namespace std::chrono_literals;

// The name is the first part of the button ids in states_window, such as "hover-rail-i", and the
// flags are what the icon test later puts on the button with that id.
struct State {
  const char* name;
  GtkStateFlags flags;
};
// The position here is also the position of the state's row of buttons in the window. Focus needs
// both flags, since GTK keeps being focused apart from showing it, and pressed includes the hover
// flag, as a pointer that presses a button is also over it.
constexpr std::array<State, 5> kStates{{
    {"rest", GTK_STATE_FLAG_NORMAL},
    {"hover", GTK_STATE_FLAG_PRELIGHT},
    {"focus", static_cast<GtkStateFlags>(GTK_STATE_FLAG_FOCUSED | GTK_STATE_FLAG_FOCUS_VISIBLE)},
    {"checked", GTK_STATE_FLAG_CHECKED},
    {"pressed", static_cast<GtkStateFlags>(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE)},
}};
// An emphasis's position decides where its two buttons stand in a row, and its text goes into both
// the button's props and its id. Renaming "rail" would break the lookups at the end of the icon
// test.
constexpr std::array<const char*, 9> kEmphases{
    "default", "plain", "primary", "rail", "dock", "pill", "ink-fade", "type-chip", "danger-plain"};

// The design operation of a look, with its fonts written into the folder: the icon font, which
// the native UI registers in either look, and the theme's own.
std::string design_text(Look look, ui::AppearanceScheme scheme, const platform::TempDir& fonts) {
  // Collects the written files in order; the design operation names fonts by path, so each file
  // has to exist before the operation is applied.
  std::vector<std::string> paths;
  auto write = [&](const ui::FontFile& font) {
    auto path = (fonts / font.file_name).string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are flushed
    // to disk before the path is recorded. Binary mode keeps them unchanged. A repeated call with
    // the same folder writes the same file names over again.
    std::ofstream(path, std::ios::binary)
        .write(font.bytes.data(), static_cast<std::streamsize>(font.bytes.size()));
    paths.push_back(path);
  };
  write(ui::icon_font_file());
  if (look == Look::zarno) {
    for (const auto& font : zarno().style.fonts) write(font);
  }
  // The paths are moved into the state, so nothing may read them after this line.
  return json::write(ui::design_op(ui::DesignState::make(design(look, scheme), std::move(paths))));
}

// A bar with a centred title, a count and a segmented control; folders with counts beside an inbox
// of sectioned, ruled rows; a line-form picker, a form in a card, and a toast.
std::string mail_window(const std::string& design) {
  // The template of a list row: each {"field":...} is filled from the row object of an insert. The
  // time text, node 27, has to stay the last child of the item, because the mail test takes
  // children.back() for it. The template's node numbers, 22 to 27, are kept apart from those of
  // the window's own nodes.
  constexpr const char* rows =
      R"([{"node":22,"index":0,"kind":"item","props":{"unread":{"field":"unread"},"gap":"row"},"template":[{"node":23,"index":0,"kind":"column","props":{"grow":1,"gap":"none"},"template":[{"node":24,"index":0,"kind":"text","props":{"text":{"field":"from"},"style":"row-name"}},{"node":25,"index":1,"kind":"text","props":{"text":{"field":"subject"},"style":"row-subject-read"}},{"node":26,"index":2,"kind":"text","props":{"text":{"field":"snippet"},"style":"row-snippet","tone":"muted","truncate":true}}]},{"node":27,"index":1,"kind":"text","props":{"text":{"field":"time"},"style":"row-when","numeric":true,"tone":"muted"}}]}])";
  // Adds a row to node 21, the list created below, so the inserts must follow its creation. The
  // key is what a test looks the row up by: key "a" in the list with id "inbox" is found as
  // "inbox/a". The values are pasted in as JSON, without quoting or escaping.
  auto insert = [](int index, std::string_view key, std::string_view values) {
    return std::format(R"({{"op":"insert","node":21,"index":{},"key":"{}","row":{}}})", index, key,
                       values);
  };
  // The arguments of create_op are the node, its parent, the kind, the props, further members of
  // the operation such as the id, and last the position among the parent's children, left out for
  // a first child. A parent comes before its children in the batch. Node numbers have gaps, but no
  // number may be used twice.
  return ops_of({
      design,
      R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
      create_op(1, 0, "toolbar", "{}"),
      create_op(2, 1, "start", "{}"),
      create_op(3, 2, "button", R"({"label":"Compose","emphasis":"primary"})", R"("id":"compose")"),
      create_op(4, 1, "center", "{}", "", 1),
      create_op(5, 4, "text", R"({"text":"Inbox","style":"bar-title"})", R"("id":"title")"),
      create_op(6, 1, "end", "{}", "", 2),
      create_op(7, 6, "badge", R"({"text":"128"})", R"("id":"badge")"),
      create_op(
          8, 6, "segmented",
          R"({"entries":[{"key":"all","label":"All"},{"key":"unread","label":"Unread"}],"selected":"unread"})",
          R"("id":"segments")", 1),
      create_op(10, 0, "split", R"({"fraction":0.28})", "", 1),
      create_op(11, 10, "pane", R"({"width":"sidebar"})"),
      create_op(12, 11, "column", R"({"gap":"tight"})"),
      create_op(13, 12, "button", R"({"label":"Inbox","count":"12","emphasis":"plain"})",
                R"("id":"inbox-count")"),
      create_op(14, 12, "button", R"({"label":"Drafts","count":"3","emphasis":"plain"})", "", 1),
      create_op(15, 12, "button", R"({"label":"Archive","emphasis":"plain"})", "", 2),
      create_op(16, 10, "pane", R"({"width":"none"})", "", 1),
      create_op(17, 16, "column", R"({"gap":"section"})"),
      create_op(
          18, 17, "dropdown",
          R"({"label":"Sort by","presentation":"line","entries":[{"key":"date","label":"Date"},{"key":"sender","label":"Sender"}],"selected":"date"})",
          R"("id":"sort")"),
      create_op(21, 17, "list",
                R"({"section":{"field":"day"},"separators":true,"label":"Inbox","grow":1})",
                std::format(R"("id":"inbox","template":{})", rows), 1),
      create_op(30, 21, "heading", R"({"section":"Today"})", "", 1),
      create_op(31, 30, "text", R"({"text":"2 new","tone":"accent"})"),
      insert(
          0, "a",
          R"({"from":"Ada Lovelace","subject":"Notes on the engine","snippet":"The second table of Bernoulli numbers is ready.","time":"09:41","day":"Today","unread":true})"),
      insert(
          1, "b",
          R"({"from":"Grace Hopper","subject":"Compilers, again","snippet":"I found a moth in relay 70.","time":"08:02","day":"Today","unread":false})"),
      insert(
          2, "c",
          R"({"from":"Edsger Dijkstra","subject":"On the cruelty of teaching","snippet":"Go to statement considered harmful.","time":"Mon","day":"Earlier","unread":false})"),
      create_op(40, 17, "column", R"({"card":true,"gap":"control"})", "", 2),
      create_op(41, 40, "text", R"({"text":"Reply","style":"heading"})"),
      create_op(42, 40, "text-field", R"({"label":"Subject","text":"Re: Notes & sums"})",
                R"("id":"subject")", 1),
      create_op(43, 40, "row", R"({"gap":"control","wrap":true})", "", 2),
      create_op(44, 43, "button", R"({"label":"Send","emphasis":"primary"})", R"("id":"send")"),
      create_op(45, 43, "button", R"({"label":"Save draft"})", "", 1),
      create_op(46, 43, "button", R"({"label":"Discard","emphasis":"danger-plain"})", "", 2),
      create_op(47, 43, "checkbox", R"({"label":"Sign","checked":true})", "", 3),
      create_op(48, 43, "switch", R"({"label":"Encrypt","checked":false})", "", 4),
      create_op(49, 40, "meter", R"({"value":0.62,"label":"Storage"})", "", 3),
      create_op(50, 0, "toast", R"({"text":"Archived 3 conversations","action-label":"Undo"})",
                R"("events":["action"])", 2),
  });
}

// A settings form under an open danger dialog: a banner, a search field, a radio group, a slider,
// badges of every tone and a status page.
std::string settings_window(const std::string& design) {
  // The dialog, node 12, is created open and as a second child of the window beside the form, so
  // it covers the form from the start. Its id "delete" is what the test waits on, and the "Cosy"
  // entry of the radio group is the label it measures.
  return ops_of({
      design,
      R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Settings"}})",
      create_op(1, 0, "column", R"({"gap":"section"})"),
      create_op(2, 1, "banner", R"({"text":"Could not reach the server"})"),
      create_op(3, 1, "search-field", R"({"placeholder":"Search settings","text":"sig"})", "", 1),
      create_op(
          4, 1, "radio-group",
          R"({"label":"Density","entries":[{"key":"cosy","label":"Cosy"},{"key":"compact","label":"Compact"}],"selected":"cosy"})",
          "", 2),
      create_op(5, 1, "slider", R"({"min":0,"max":10,"step":1,"value":4})", "", 3),
      create_op(6, 1, "row", R"({"gap":"control"})", "", 4),
      create_op(7, 6, "badge", R"({"text":"Default"})"),
      create_op(8, 6, "badge", R"({"text":"Warn","tone":"warn"})", "", 1),
      create_op(9, 6, "badge", R"({"text":"Danger","tone":"danger"})", "", 2),
      create_op(10, 6, "badge", R"({"text":"Accent","tone":"accent"})", "", 3),
      create_op(11, 1, "status",
                R"({"title":"No rules yet","text":"Rules sort new mail as it comes."})", "", 5),
      create_op(
          12, 0, "dialog",
          R"({"open":true,"title":"Delete 3 conversations?","message":"They go to the bin for 30 days.","confirm-label":"Delete","confirm-tone":"danger"})",
          R"("id":"delete","events":["confirm","cancel"])", 1),
  });
}

// The label under `widget` that is mapped and shows `text`, or null.
GtkWidget* label_showing(GtkWidget* widget, std::string_view text) {
  // The whole text must match, so "Inbox" does not find "Inbox 12". The mapped check passes over
  // labels that GTK keeps but does not show, whose bounds or colour would say nothing about the
  // picture.
  if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
      text == gtk_label_get_text(GTK_LABEL(widget))) {
    return widget;
  }
  // Goes depth first and in child order, so with the same text in two places the earlier one in
  // the tree wins. Callers narrow the search by the widget they start from, as the mail test does
  // by starting at one folder's button.
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = label_showing(child, text)) return found;
  }
  return nullptr;
}

// The first widget of that type under `widget` (itself included), or null.
GtkWidget* descendant_of_type(GtkWidget* widget, GType type) {
  // The check also accepts types derived from the given one. Unlike label_showing it does not ask
  // whether the widget is mapped, so a hidden one can be returned.
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = descendant_of_type(child, type)) return found;
  }
  return nullptr;
}

// The operations as one batch.
std::string ops_text(const std::vector<std::string>& ops) {
  // The size tells whether a comma is due: it is 1 while only the bracket is there, so "x" and "y"
  // become "[x,y]" with no comma before the first, and an empty vector gives "[]".
  std::string out = "[";
  for (const auto& op : ops) out += (out.size() > 1 ? "," : "") + op;
  return out + "]";
}

// A conversation being read: a bar with an icon button, a menu and a search; the participants,
// a spinner and a progress bar; a faded scroll of avatars with rings, status dots and icons, an
// expander and the reply's fields; and the message itself.
std::string reading_window(const std::string& design) {
  // These icon objects are passed to std::format as arguments, so their braces stay single, while
  // the braces of the format strings around them must be doubled.
  constexpr const char* reply = R"({"platform":"mail-reply-sender-symbolic","codepoint":57898})";
  constexpr const char* more = R"({"platform":"view-more-symbolic","codepoint":57526})";
  constexpr const char* star = R"({"platform":"starred-symbolic","codepoint":57718})";
  // The message is built as a JSON object and written out, not pasted into a string, because the
  // HTML holds quotes and line breaks that have to be escaped.
  json::Object web;
  web["document"] = ui::html_document(kSampleMessageHtml, false);
  web["label"] = "Message";
  // The three arrays are read with one index, so each needs an entry for every person in the loop
  // below.
  const char* people[] = {"Ada Lovelace", "Grace Hopper", "Edsger Dijkstra", "Charles Babbage"};
  const char* rings[] = {"accent", "working", "warn", "waiting"};
  const char* colours[] = {"blue", "green", "amber", "coral"};
  std::vector<std::string> ops{
      design,
      R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Notes on the engine"}})",
      create_op(1, 0, "toolbar", "{}"),
      create_op(2, 1, "start", "{}"),
      create_op(3, 2, "app-icon", R"({"label":"Zarno","size":"medium"})"),
      create_op(4, 2, "button",
                std::format(R"({{"label":"Reply","presentation":"icon","icon":{}}})", reply),
                R"("id":"reply")", 1),
      create_op(5, 1, "end", "{}", "", 1),
      create_op(
          6, 5, "menu",
          std::format(
              R"({{"label":"Actions","presentation":"icon","icon":{},"entries":[{{"key":"fwd","label":"Forward"}},{{"key":"del","label":"Delete","tone":"danger"}}]}})",
              more),
          R"("id":"actions")"),
      create_op(7, 5, "emoji-chooser",
                std::format(R"({{"label":"React","presentation":"icon","icon":{}}})", star), "", 1),
      create_op(10, 0, "column", R"({"gap":"section","grow":1})", "", 1),
      create_op(11, 10, "row", R"({"gap":"control"})"),
      create_op(12, 11, "avatar-stack", R"({"label":"Participants","max":3})"),
      create_op(17, 11, "text", R"({"text":"Four people","grow":1,"tone":"muted"})", "", 1),
      create_op(18, 11, "spinner", R"({"active":true,"label":"Syncing"})", "", 2),
      create_op(19, 11, "progress", R"({"active":true,"label":"Sending"})", "", 3),
      create_op(20, 10, "scroll", R"({"edge-fade":"end","grow":1})", R"("id":"thread")", 1),
      create_op(21, 20, "column", R"({"gap":"section"})"),
      create_op(60, 21, "expander", R"({"title":"Older","subtitle":"3 more"})", "", 4),
      create_op(61, 60, "text", R"({"text":"Charles Babbage wrote first."})"),
      create_op(62, 21, "token-field",
                R"({"label":"To","text":"ada@example.org, grace@example.org"})", "", 5),
      create_op(63, 21, "row", R"({"gap":"control"})", "", 6),
      create_op(64, 63, "date-field", R"({"label":"Snooze until","value":"2026-12-30"})"),
      create_op(65, 63, "combobox", R"({"label":"Folder","text":"Receipts"})", "", 1),
      create_op(66, 21, "web", json::write(web), R"("id":"body")", 7),
  };
  // Each person gets an avatar in the stack and a row of four parts in the scroll. For i = 2 that
  // is avatar 15 in stack 12, and row 40 with children 41 to 44. The last row uses 45 to 49, still
  // below the expander's 60. The rows take positions 0 to 3 in column 21, ahead of the positions 4
  // to 7 given above. Four avatars against a "max" of 3 make the stack deal with one too many.
  for (int i = 0; i < 4; ++i) {
    // The first letter and the one after the first space: "Grace Hopper" gives "GH". Each name
    // needs a space, since strchr returns null without one.
    std::string initials{people[i][0], std::strchr(people[i], ' ')[1]};
    ops.push_back(create_op(
        13 + i, 12, "avatar",
        std::format(R"({{"initials":"{}","size":"medium","color":"{}"}})", initials, colours[i]),
        "", i));
    int row = 30 + i * 5;
    ops.push_back(create_op(row, 21, "row", R"({"gap":"control"})", "", i));
    ops.push_back(
        create_op(row + 1, row, "avatar",
                  std::format(R"({{"initials":"{}","size":"medium","ring":"{}","color":"{}"}})",
                              initials, rings[i], colours[i])));
    ops.push_back(
        create_op(row + 2, row, "text",
                  std::format(R"({{"text":"{}","style":"row-name","grow":1}})", people[i]), "", 1));
    ops.push_back(create_op(
        row + 3, row, "status-dot",
        std::format(R"({{"label":"Unread","tone":"{}"}})", i == 0 ? "accent" : "muted"), "", 2));
    ops.push_back(create_op(
        row + 4, row, "icon",
        std::format(R"({{"name":{},"label":"Starred","tone":"accent","size":"small"}})", star), "",
        3));
  }
  return ops_text(ops);
}

// The same icon buttons of several emphases once in each state, lists whose rows hold an icon and
// an icon button, a search field and a segmented control with icons: the states are set on the
// widgets after the window draws.
std::string states_window(const std::string& design) {
  // One icon object serves both the buttons and the segmented control, so a difference in icon
  // colour comes from the state or the emphasis and not from the picture.
  constexpr const char* star = R"({"platform":"starred-symbolic","codepoint":57718})";
  constexpr const char* rows =
      R"([{"node":90,"index":0,"kind":"item","props":{"gap":"row"},"template":[{"node":91,"index":0,"kind":"icon","props":{"name":{"platform":"mail-unread-symbolic","codepoint":57542},"label":"Mail"}},{"node":92,"index":1,"kind":"text","props":{"text":{"field":"name"},"grow":1}},{"node":93,"index":2,"kind":"button","props":{"label":"Star","presentation":"icon","emphasis":"plain","icon":{"platform":"starred-symbolic","codepoint":57718}}}]}])";
  std::vector<std::string> ops{
      design,
      R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"States"}})",
      create_op(1, 0, "column", R"({"gap":"control"})"),
  };
  // Numbering starts above the 90 to 93 of the row template. Each state takes 19 numbers, one for
  // its row and 18 for its buttons, so the rows are 100, 119, 138, 157 and 176, and the first list
  // is 195.
  int node = 100;
  for (std::size_t s = 0; s < kStates.size(); ++s) {
    int row = node++;
    ops.push_back(
        create_op(row, 1, "row", R"({"gap":"control","wrap":true})", "", static_cast<int>(s)));
    for (std::size_t e = 0; e < kEmphases.size(); ++e) {
      for (bool labelled : {true, false}) {
        // The id joins state, emphasis and form, with "l" for a button with its label and "i" for
        // the icon alone. The two forms stand side by side: "rail" is entry 3, so its buttons take
        // positions 6 and 7 in the row.
        ops.push_back(create_op(
            node++, row, "button",
            std::format(R"({{"label":"Star","emphasis":"{}","icon":{}{}}})", kEmphases[e], star,
                        labelled ? "" : R"(,"presentation":"icon")"),
            std::format(R"("id":"{}-{}-{}")", kStates[s].name, kEmphases[e], labelled ? "l" : "i"),
            static_cast<int>(e * 2 + (labelled ? 0 : 1))));
      }
    }
  }
  // Continues the column's positions after the five state rows: the lists take 5 to 7, the search
  // fields 8 and 9, and the segmented control 10.
  int index = static_cast<int>(kStates.size());
  // An empty variant leaves "row-variant" out of the props altogether, so that list shows the
  // default rows. The ids come out as "list", "listsidebar" and "listmail".
  for (const char* variant : {"", "sidebar", "mail"}) {
    int list = node++;
    ops.push_back(
        create_op(list, 1, "list",
                  std::format(R"({{"label":"Rows","grow":1{}}})",
                              *variant ? std::format(R"(,"row-variant":"{}")", variant) : ""),
                  std::format(R"("id":"list{}","template":{})", variant, rows), index++));
    // The keys run from "a" to "d". The test leaves "a" at rest and puts a state on each of the
    // other three.
    for (int i = 0; i < 4; ++i) {
      ops.push_back(std::format(
          R"({{"op":"insert","node":{},"index":{},"key":"{}","row":{{"name":"Row {}"}}}})", list, i,
          static_cast<char>('a' + i), i));
    }
  }
  ops.push_back(create_op(node++, 1, "search-field", R"({"placeholder":"Search"})",
                          R"("id":"search-hover")", index++));
  ops.push_back(create_op(node++, 1, "search-field", R"({"placeholder":"Search"})",
                          R"("id":"search-focus")", index++));
  ops.push_back(create_op(
      node++, 1, "segmented",
      std::format(
          R"({{"entries":[{{"key":"a","label":"All","icon":{0}}},{{"key":"b","label":"Starred","icon":{0}}},{{"key":"c","label":"Sent","icon":{0}}}],"selected":"a"}})",
          star),
      R"("id":"segments")", index++));
  return ops_text(ops);
}

// The colour of the first icon shown under `widget`: a themed image or a glyph of the icon font.
GdkRGBA icon_colour(GtkWidget* widget) {
  // Starts with every channel zero, and an alpha of zero stands for "no icon found" in the
  // recursion and for the caller.
  GdkRGBA colour{};
  // An unmapped widget ends the search of its whole subtree, so an icon that is kept but not shown
  // cannot be taken for the visible one.
  if (!gtk_widget_get_mapped(widget)) return colour;
  if (GTK_IS_IMAGE(widget) || gtk_widget_has_css_class(widget, "ravu-lucide")) {
    gtk_widget_get_color(widget, &colour);
    return colour;
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    colour = icon_colour(child);
    // Stops at the first icon that has any opacity. One drawn fully transparent counts as not
    // found, and the search goes on to its siblings.
    if (colour.alpha > 0) return colour;
  }
  return colour;
}

// The widget of that CSS name at or above `widget`, or null.
GtkWidget* css_ancestor(GtkWidget* widget, std::string_view name) {
  // The search starts at the widget itself, so one that already has the name is returned
  // unchanged.
  for (; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (name == gtk_widget_get_css_name(widget)) return widget;
  }
  return nullptr;
}

// Every widget of that CSS name under `widget`, in order.
void css_descendants(GtkWidget* widget, std::string_view name, std::vector<GtkWidget*>& found) {
  // Adds the widget before its children, which gives the order of the tree, and it includes the
  // starting widget. The vector is only appended to, so a caller passes an empty one if it means
  // to count the result.
  if (name == gtk_widget_get_css_name(widget)) found.push_back(widget);
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    css_descendants(child, name, found);
  }
}

// The name labels failures in the trace and becomes part of the picture's file name, so it must
// differ between cases or one picture would overwrite another.
struct Case {
  Look look;
  ui::AppearanceScheme scheme;
  std::string name;
};

// Runs the body in a fresh application for each look and scheme, with that scheme forced on the
// desktop and the look's design operation at hand.
void in_every_look(const std::function<void(const Case&, const std::string& design)>& body) {
  // Font files stay registered with the process's font configuration once shown, so they live as
  // long as the process.
  static const platform::TempDir fonts;
  const Case cases[] = {{Look::native, ui::AppearanceScheme::light, "native-light"},
                        {Look::native, ui::AppearanceScheme::dark, "native-dark"},
                        {Look::zarno, ui::AppearanceScheme::light, "zarno-light"},
                        {Look::zarno, ui::AppearanceScheme::dark, "zarno-dark"}};
  for (const auto& c : cases) {
    // Puts the case's name into the message of any failure below, as the checks themselves are the
    // same lines for all four cases.
    SCOPED_TRACE(c.name);
    run_application([&] {
      // The style manager is one object for the process, so the scheme is forced anew for each
      // case before the body builds its window. Forcing it makes the result independent of the
      // desktop's own setting.
      adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                         c.scheme == ui::AppearanceScheme::dark
                                             ? ADW_COLOR_SCHEME_FORCE_DARK
                                             : ADW_COLOR_SCHEME_FORCE_LIGHT);
      // A failed ASSERT or a plain return in the body leaves only the body. The loop goes on with
      // the next case, which is how a test can skip the native look.
      body(c, design_text(c.look, c.scheme, fonts));
    });
  }
  // Gives the choice of scheme back to the desktop; otherwise tests that run later in this process
  // would inherit the forced dark of the last case.
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
}

TEST(Look, TheMailWindowDrawsInBothLooksLightAndDarkFromItsSmallestSizeTo1920Wide) {
  const ScreenshotFolder folder;
  struct Size {
    int width, height;
  };
  in_every_look([&](const Case& c, const std::string& design) {
    // With four cases and three sizes this makes twelve windows, each with a driver of its own, so
    // no layout or scroll position carries over from one size to the next.
    for (auto size : {Size{640, 650}, Size{960, 620}, Size{1920, 1080}}) {
      SCOPED_TRACE(size.width);
      WindowDriver driver(size.width, size.height);
      driver.apply(mail_window(design));
      ASSERT_TRUE(driver.wait_shown());
      // Nothing in the window asks for more room than the smallest window has.
      EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(driver.window())), size.width);
      EXPECT_LE(gtk_widget_get_height(GTK_WIDGET(driver.window())), size.height);
      // A shown window need not have its rows yet. Waiting for the first one keeps the lookups and
      // measurements below from running on an empty list.
      ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a") != nullptr; }));
      // Focus is put on a known button, and its ring is asked for explicitly, so the pictures show
      // the same focus mark each time.
      gtk_widget_grab_focus(driver.find("send")->inner.get());
      gtk_window_set_focus_visible(driver.window(), true);
      pump(400ms);
      ASSERT_TRUE(driver.screenshot(folder / std::format("mail-{}-{}.png", c.name, size.width)));
      // The middle of the range separates the schemes: a window that ignored the forced scheme
      // would land on the wrong side of 0.5.
      auto luminance = mean_luminance(GTK_WIDGET(driver.window()));
      if (c.scheme == ui::AppearanceScheme::dark) {
        EXPECT_LT(luminance, 0.5);
      } else {
        EXPECT_GT(luminance, 0.5);
      }
      if (c.look == Look::zarno) {
        // The bar's title is drawn in the theme's own font.
        auto* context = gtk_widget_get_pango_context(driver.find("title")->inner.get());
        // Loading the font resolves the requested description to a font that is really there.
        // Reading the family from the description alone would repeat the request even if a
        // substitute were drawn. The call hands over a reference, which the Ref adopts and
        // releases.
        auto font = ravu::gtk::Ref<PangoFont>::adopt(
            pango_context_load_font(context, pango_context_get_font_description(context)));
        auto* described = pango_font_describe(font.get());
        EXPECT_STREQ(pango_font_description_get_family(described), "Hanken Grotesk");
        // The family name compared above belongs to this description, so it is freed only after
        // the comparison.
        pango_font_description_free(described);
      }
      // A folder's count follows its name inside its button, where nothing around it can clip it,
      // and covers no letter of the name.
      auto* button = driver.find("inbox-count")->inner.get();
      auto* badge = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "ravu-count"));
      graphene_rect_t bounds;
      // Bounds are asked for in the button's coordinates, so zero is its left or top edge and its
      // width is the limit on the right.
      ASSERT_TRUE(gtk_widget_compute_bounds(badge, button, &bounds));
      EXPECT_GE(bounds.origin.y, 0);
      EXPECT_GE(bounds.origin.x, 0);
      EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(button));
      auto* name = label_showing(button, "Inbox");
      ASSERT_NE(name, nullptr);
      graphene_rect_t name_bounds;
      ASSERT_TRUE(gtk_widget_compute_bounds(name, button, &name_bounds));
      // The count must begin where the name ends or later: a name at x = 10 that is 40 wide needs
      // a count at 50 or beyond.
      EXPECT_GE(bounds.origin.x, name_bounds.origin.x + name_bounds.size.width);
      // A new set of rows starts at the top, with its first section's title in view.
      auto* scroller =
          descendant_of_type(driver.find("inbox")->outer.get(), GTK_TYPE_SCROLLED_WINDOW);
      ASSERT_NE(scroller, nullptr);
      EXPECT_EQ(gtk_adjustment_get_value(
                    gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller))),
                0);
      // Every row's time ends its row, however long the texts before it.
      for (const char* key : {"inbox/a", "inbox/b", "inbox/c"}) {
        SCOPED_TRACE(key);
        auto* item = driver.find(key);
        ASSERT_NE(item, nullptr);
        auto* content = item->container.get();
        graphene_rect_t time;
        // The time is the row template's last child, and its right edge is compared with the
        // content's width. One pixel of tolerance allows for fractional bounds against a
        // whole-number width.
        ASSERT_TRUE(gtk_widget_compute_bounds(item->children.back()->outer.get(), content, &time));
        EXPECT_NEAR(time.origin.x + time.size.width, gtk_widget_get_width(content), 1);
        // ... and stays in the window, which no wider part of the pane pushes it out of.
        auto* window = GTK_WIDGET(driver.window());
        // Measures the same widget again, now in the window's coordinates. The row check alone
        // would pass if the whole row had grown past the window's edge.
        ASSERT_TRUE(gtk_widget_compute_bounds(item->children.back()->outer.get(), window, &time));
        EXPECT_LE(time.origin.x + time.size.width, gtk_widget_get_width(window));
      }
      // The bar's title stays on one line.
      EXPECT_LT(gtk_widget_get_height(driver.find("title")->inner.get()), 30);
    }
  });
}

TEST(Look, TheReadingViewDrawsInBothLooksLightAndDark) {
  const ScreenshotFolder folder;
  in_every_look([&](const Case& c, const std::string& design) {
    WindowDriver driver(760, 720);
    driver.apply(reading_window(design));
    ASSERT_TRUE(driver.wait_shown());
    // The message body is laid out some time after the window is shown, so the picture waits until
    // it has a real height. The limit is longer here because web content can be slow to load.
    ASSERT_TRUE(driver.wait_for(
        [&] { return gtk_widget_get_height(driver.find("body")->outer.get()) > 20; }, 20s));
    gtk_widget_grab_focus(driver.find("reply")->inner.get());
    gtk_window_set_focus_visible(driver.window(), true);
    pump(400ms);
    ASSERT_TRUE(driver.screenshot(folder / std::format("reading-{}.png", c.name)));
  });
}

TEST(Look, TheSettingsFormUnderADialogDrawsInBothLooksLightAndDark) {
  const ScreenshotFolder folder;
  in_every_look([&](const Case& c, const std::string& design) {
    WindowDriver driver(560, 560);
    driver.apply(settings_window(design));
    ASSERT_TRUE(driver.wait_shown());
    // The dialog opens after its window, and a picture taken before it is mapped would show the
    // form alone.
    ASSERT_TRUE(
        driver.wait_for([&] { return gtk_widget_get_mapped(driver.find("delete")->inner.get()); }));
    pump(400ms);
    ASSERT_TRUE(driver.screenshot(folder / std::format("settings-{}.png", c.name)));
    // A radio's mark sits level with its title.
    auto* title = label_showing(GTK_WIDGET(driver.window()), "Cosy");
    ASSERT_NE(title, nullptr);
    // Climbs from the title to the check button that holds it, so both bounds below are in the
    // same coordinates. The button's first child is taken as its mark.
    auto* radio = gtk_widget_get_ancestor(title, GTK_TYPE_CHECK_BUTTON);
    graphene_rect_t text, mark;
    ASSERT_TRUE(gtk_widget_compute_bounds(title, radio, &text));
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_widget_get_first_child(radio), radio, &mark));
    // Compares the vertical centres, as the heights differ: a title at y = 4 and 20 high and a
    // mark at y = 6 and 16 high both centre on 14.
    EXPECT_NEAR(text.origin.y + text.size.height / 2, mark.origin.y + mark.size.height / 2, 2);
  });
}

// A disabled button speaks in the muted colour of the theme's quiet text, whatever colour its
// words have while it can be pressed: the default button, with its frame, and the attention one
// with its accent alike.
TEST(Look, ADisabledButtonSpeaksInTheMutedColourInBothSchemes) {
  in_every_look([&](const Case& c, const std::string& design) {
    // The muted colour is a promise of the theme only, so the native look is left before a window
    // is made.
    if (c.look != Look::zarno) return;
    WindowDriver driver(480, 200);
    std::vector<std::string> ops{
        design,
        R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Buttons"}})",
        create_op(1, 0, "column", R"({"gap":"control"})"),
        create_op(2, 1, "text", R"({"text":"Quiet words","tone":"muted"})"),
    };
    // The buttons become nodes 3 to 6, and node - 2 puts them at positions 1 to 4 below the quiet
    // text: "default on", "default off", "attention on", "attention off". The format writes the
    // bool as true or false, which is valid JSON.
    int node = 3;
    for (const char* emphasis : {"default", "attention"}) {
      for (bool enabled : {true, false}) {
        ops.push_back(create_op(node, 1, "button",
                                std::format(R"({{"label":"{} {}","emphasis":"{}","enabled":{}}})",
                                            emphasis, enabled ? "on" : "off", emphasis, enabled),
                                "", node - 2));
        ++node;
      }
    }
    driver.apply(ops_text(ops));
    ASSERT_TRUE(driver.wait_shown());
    auto* window = GTK_WIDGET(driver.window());
    // Returns all zeros when no shown label has the text. The check that the muted colour has some
    // alpha therefore proves the reference was found, and a missing "off" label cannot pass for
    // equal to it.
    const auto colour = [&](std::string_view text) {
      GdkRGBA out{};
      if (auto* label = label_showing(window, text)) gtk_widget_get_color(label, &out);
      return out;
    };
    // Waits for the button created last.
    ASSERT_TRUE(driver.wait_for([&] { return label_showing(window, "attention off") != nullptr; }));
    const auto muted = colour("Quiet words");
    ASSERT_GT(muted.alpha, 0);
    for (const char* emphasis : {"default", "attention"}) {
      SCOPED_TRACE(emphasis);
      const auto on = colour(std::format("{} on", emphasis));
      const auto off = colour(std::format("{} off", emphasis));
      EXPECT_FALSE(gdk_rgba_equal(&on, &muted));
      EXPECT_TRUE(gdk_rgba_equal(&off, &muted))
          << off.red << " " << off.green << " " << off.blue << " against " << muted.red << " "
          << muted.green << " " << muted.blue;
    }
  });
}

TEST(Look, IconsTakeTheColoursOfTheirControlsStatesInBothLooksLightAndDark) {
  const ScreenshotFolder folder;
  in_every_look([&](const Case& c, const std::string& design) {
    WindowDriver driver(1100, 1200);
    driver.apply(states_window(design));
    ASSERT_TRUE(driver.wait_shown());
    // The last row of the last list stands for all the rows, whose states are set below.
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("listmail/d") != nullptr; }));
    for (const auto& state : kStates) {
      for (const char* emphasis : kEmphases) {
        for (const char* form : {"l", "i"}) {
          auto* node = driver.find(std::format("{}-{}-{}", state.name, emphasis, form));
          ASSERT_NE(node, nullptr);
          // The node's inner widget may be the button or may hold it, so the button is searched
          // for from there; the state has to sit on the button for its style to apply.
          auto* button = descendant_of_type(node->inner.get(), GTK_TYPE_BUTTON);
          ASSERT_NE(button, nullptr);
          // The last argument keeps the flags already set and adds these, so "rest", whose flag is
          // zero, changes nothing. Only the styling state changes: no click is sent.
          gtk_widget_set_state_flags(button, state.flags, false);
        }
      }
    }
    // In each list the second row is hovered, the third selected and the fourth both.
    for (const char* list : {"list", "listsidebar", "listmail"}) {
      const GtkStateFlags flags[] = {
          GTK_STATE_FLAG_PRELIGHT, GTK_STATE_FLAG_SELECTED,
          static_cast<GtkStateFlags>(GTK_STATE_FLAG_SELECTED | GTK_STATE_FLAG_PRELIGHT)};
      for (int i = 0; i < 3; ++i) {
        auto* item = driver.find(std::format("{}/{}", list, static_cast<char>('b' + i)));
        ASSERT_NE(item, nullptr);
        // The selected and hover styles belong to the list's own row widget above the item's
        // content, so the flags go there.
        auto* row = css_ancestor(item->outer.get(), "row");
        ASSERT_NE(row, nullptr);
        gtk_widget_set_state_flags(row, flags[i], false);
      }
    }
    auto* hovered = driver.find("search-hover")->outer.get();
    gtk_widget_set_state_flags(hovered, GTK_STATE_FLAG_PRELIGHT, false);
    std::vector<GtkWidget*> entries;
    // Focus is real here and not a flag, and it must go to the entry inside the search field. Only
    // one widget in a window can hold it, which is why the hovered field is a separate one.
    css_descendants(driver.find("search-focus")->outer.get(), "entry", entries);
    ASSERT_FALSE(entries.empty());
    gtk_widget_grab_focus(entries.front());
    gtk_window_set_focus_visible(driver.window(), true);
    std::vector<GtkWidget*> toggles;
    css_descendants(driver.find("segments")->outer.get(), "toggle", toggles);
    // The toggles come in the order of the entries. The first is the selected one and is left
    // alone, the second is hovered and the third pressed.
    ASSERT_EQ(toggles.size(), 3u);
    gtk_widget_set_state_flags(toggles[1], GTK_STATE_FLAG_PRELIGHT, false);
    gtk_widget_set_state_flags(
        toggles[2], static_cast<GtkStateFlags>(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE),
        false);
    pump(400ms);
    ASSERT_TRUE(driver.screenshot(folder / std::format("states-{}.png", c.name)));
    // The native look is only drawn for the picture; the colour checks below hold for the theme
    // alone.
    if (c.look != Look::zarno) return;
    // The theme gives these icons a colour of their own in each of those states.
    auto same = [&](std::string_view a, std::string_view b) {
      auto first = icon_colour(driver.find(a)->outer.get());
      auto second = icon_colour(driver.find(b)->outer.get());
      return gdk_rgba_equal(&first, &second);
    };
    // Three states need three comparisons, since two of them could share a colour while both
    // differ from the third.
    EXPECT_FALSE(same("rest-rail-i", "hover-rail-i"));
    EXPECT_FALSE(same("rest-rail-i", "checked-rail-i"));
    EXPECT_FALSE(same("hover-rail-i", "checked-rail-i"));
    // Row "a" is at rest and row "c" is selected, so these compare an unselected icon with a
    // selected one in the default and sidebar rows.
    EXPECT_FALSE(same("list/a", "list/c"));
    EXPECT_FALSE(same("listsidebar/a", "listsidebar/c"));
  });
}

}  // namespace
}  // namespace zarno::theme
