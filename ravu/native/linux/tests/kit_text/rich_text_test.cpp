/*
 * Checks, on real GTK windows, how Markdown text, source code and diffs end up in text views:
 * buffer contents and tags, link events, requested sizes, gutter width and the colours behind text
 * roles. A test runs inside run_application, sends a JSON batch of operations through a
 * WindowDriver, waits for the window to be shown, and then reads widgets back by the "id" given in
 * the create operation. The small helpers at the top go from that id to the view, its buffer and
 * its tags. The two gallery builders return whole batches that are drawn in light and dark.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

// Takes the node's inner widget, since the outer one may be a different widget, as the visibility
// checks below show by using it. The lookup result is dereferenced at once, so the id must belong
// to a node that has been created.
GtkTextView* view_of(WindowDriver& driver, std::string_view ref) {
  return GTK_TEXT_VIEW(driver.find(ref)->inner.get());
}

GtkTextBuffer* buffer_of(WindowDriver& driver, std::string_view ref) {
  return gtk_text_view_get_buffer(view_of(driver, ref));
}

// The last argument, TRUE, asks for hidden characters too, so a comparison covers the whole
// buffer. GTK returns a fresh copy, which g_autofree releases after the std::string has been built
// from it.
std::string text_of(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  g_autofree char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  return text;
}

// Returns null when the buffer has no tag of that name. The table owns the tag, so callers must
// not release it.
GtkTextTag* tag(GtkTextBuffer* buffer, const char* name) {
  return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
}

// Whether the tag covers the character at the offset.
bool tagged(GtkTextBuffer* buffer, const char* name, int offset) {
  // Offsets count characters, not bytes: the bullet "•" takes one offset although it is several
  // bytes in UTF-8.
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
  auto* found = tag(buffer, name);
  // A missing tag counts as not covering the character, because gtk_text_iter_has_tag must be
  // given a real tag.
  return found != nullptr && gtk_text_iter_has_tag(&at, found);
}

// The Markdown goes through quoted_json so that its line breaks and quotes survive inside the JSON
// string. The doubled braces in the format string yield single ones. The node is made under parent
// 0, the root, so kRootOp has to come earlier in the batch.
std::string rich_text(int node, std::string_view markdown, std::string_view extra) {
  return create_op(node, 0, "rich-text",
                   std::format(R"({{"markdown":{}}})", nodes::quoted_json(markdown)), extra);
}

TEST(RichText, TheBufferHoldsTheRenderedTextWithItsTags) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, rich_text(1,
                                            "# Title\n\nSee [a](https://a.example) and "
                                            "[b](https://b.example).\n\n- one\n- two",
                                            R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* buffer = buffer_of(driver, "note");
    EXPECT_EQ(text_of(buffer), "Title\n\nSee a and b.\n\n• one\n• two");
    EXPECT_TRUE(tagged(buffer, "heading1", 0));
    EXPECT_FALSE(tagged(buffer, "heading1", 6));
    EXPECT_TRUE(tagged(buffer, "ravu-blank-after-heading", 6));
    EXPECT_TRUE(tagged(buffer, "ravu-blank-line", 20));
    // Link tags are numbered in the order of the links in the text, and the address hangs on the
    // tag as object data. The buffer text itself holds just the label.
    EXPECT_STREQ(
        static_cast<const char*>(g_object_get_data(G_OBJECT(tag(buffer, "link-0")), "ravu-url")),
        "https://a.example");
    EXPECT_STREQ(
        static_cast<const char*>(g_object_get_data(G_OBJECT(tag(buffer, "link-1")), "ravu-url")),
        "https://b.example");
    // The mark is present on an item that another item follows, so the first of the two has it and
    // the last does not. The value does not matter here, just whether it is null.
    EXPECT_NE(g_object_get_data(G_OBJECT(tag(buffer, "list-0")), "ravu-list-followed"), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(tag(buffer, "list-1")), "ravu-list-followed"), nullptr);
    // A bullet and a blank, with no indentation, hang in a column of 20 pixels.
    int indent = 0;
    // In GTK a negative indent is a hanging one: the first line starts 20 pixels left of the lines
    // that wrap below it. The null at the end closes the property list.
    g_object_get(tag(buffer, "list-0"), "indent", &indent, nullptr);
    EXPECT_EQ(indent, -20);
  });
}

TEST(RichText, AnUnchangedRefreshKeepsTheBufferAndAnEmptySourceHidesTheView) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, rich_text(1, "*hello*", R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* first = buffer_of(driver, "note");
    // The Markdown is the same while the style changes, so the set is not empty. Comparing
    // pointers shows that the buffer was kept rather than replaced by one with equal text, which
    // would lose the cursor and the selection.
    driver.apply(R"([{"op":"set","node":1,"props":{"markdown":"*hello*","style":"caption"}}])");
    EXPECT_EQ(buffer_of(driver, "note"), first);
    driver.apply(R"([{"op":"set","node":1,"props":{"markdown":""}}])");
    // Visibility is read from the outer widget, the one that takes up room in the parent. The
    // later set with "back" shows that hiding is undone as soon as there is text again.
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("note")->outer.get()));
    driver.apply(R"([{"op":"set","node":1,"props":{"markdown":"back"}}])");
    EXPECT_TRUE(gtk_widget_get_visible(driver.find("note")->outer.get()));
    EXPECT_EQ(text_of(buffer_of(driver, "note")), "back");
  });
}

TEST(RichText, EnterOnALinkSendsItsAddressOnlyToAListener) {
  run_application([] {
    WindowDriver driver;
    // The literals use the delimiter j because a Markdown link at the end of a JSON string
    // contains a closing parenthesis followed by a quote, which would end a plain raw string too
    // early. Both nodes hold the same link; they differ in that the first lists "link" among its
    // events.
    driver.apply(
        ops_of({kRootOp, create_op(5, 0, "column", "{}"),
                create_op(1, 5, "rich-text", R"j({"markdown":"[go](https://go.example)"})j",
                          R"("id":"heard","events":["link"])"),
                create_op(2, 5, "rich-text", R"j({"markdown":"[go](https://go.example)"})j",
                          R"("id":"deaf")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    // The buffer starts with the link, so a cursor at its start stands on it. The focus has to
    // have arrived before the key is pressed, or Return would go to another widget.
    auto press_enter_on_link = [&](const char* ref) {
      auto* view = view_of(driver, ref);
      GtkTextIter start;
      gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &start);
      gtk_text_buffer_place_cursor(gtk_text_view_get_buffer(view), &start);
      gtk_widget_grab_focus(GTK_WIDGET(view));
      driver.wait_for([&] { return gtk_widget_has_focus(GTK_WIDGET(view)); });
      return driver.press_keys("Return");
    };
    ASSERT_TRUE(press_enter_on_link("heard"));
    driver.wait_for([&] { return !driver.events("link").empty(); });
    ASSERT_TRUE(press_enter_on_link("deaf"));
    // The condition is never true, so this waits out the full 300 milliseconds and gives an
    // unwanted event from the second view time to turn up.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(300));
    auto links = driver.events("link");
    // Return was pressed on both links, so a count of one, together with the wait for the first
    // event above, shows that the second press sent nothing.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(nodes::member(links[0], "value")->as_string(), "https://go.example");
  });
}

// A real click on a link sends its address: the view's own click handling does not swallow it.
TEST(RichText, AClickOnALinkSendsItsAddress) {
  run_application([] {
    WindowDriver driver(480, 200);
    driver.apply(ops_of(
        {kRootOp, create_op(5, 0, "column", "{}"),
         create_op(1, 5, "rich-text", R"j({"markdown":"[Zarno home](https://example.org/zarno)"})j",
                   R"("id":"note","events":["link"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* view = view_of(driver, "note");
    GtkTextIter inside;
    // Offset 2 is the "r" of "Zarno", well inside the label, so the click does not depend on how
    // the edge of a link is treated.
    gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(view), &inside, 2);
    GdkRectangle where;
    gtk_text_view_get_iter_location(view, &inside, &where);
    int x = 0, y = 0;
    // The iterator's rectangle is in buffer coordinates, while the click needs widget coordinates,
    // which differ by margins and scrolling. Two pixels in and half the line's height down puts
    // the point within the character.
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, where.x + 2,
                                          where.y + where.height / 2, &x, &y);
    ASSERT_TRUE(click_at(driver, GTK_WIDGET(view), x, y));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("link").empty(); }));
    EXPECT_EQ(nodes::member(driver.events("link")[0], "value")->as_string(),
              "https://example.org/zarno");
  });
}

TEST(RichText, TheViewAsksForTheWidthOfItsWidestLineAsItsTagsLayItOut) {
  run_application([] {
    WindowDriver driver(600, 320);
    driver.apply(
        ops_of({kRootOp, create_op(5, 0, "column", "{}"),
                create_op(1, 5, "rich-text", R"({"markdown":"Hi"})", R"("id":"plain")"),
                create_op(2, 5, "rich-text", R"({"markdown":"# Hi"})", R"("id":"heading")", 1),
                create_op(3, 5, "rich-text", R"({"markdown":"Hi\n\nA longer line of text"})",
                          R"("id":"long")", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    // Measures with -1 for the height, that is, without a constraint. The minimum must be 0 so
    // that a narrow parent can still shrink the view; the width returned is the natural one.
    auto natural = [&](const char* ref) {
      int minimum = 0, width = 0;
      gtk_widget_measure(GTK_WIDGET(view_of(driver, ref)), GTK_ORIENTATION_HORIZONTAL, -1, &minimum,
                         &width, nullptr, nullptr);
      EXPECT_EQ(minimum, 0) << ref;
      return width;
    };
    EXPECT_GT(natural("plain"), 1);
    // Both views hold the text "Hi", so the difference can come just from the heading's tag. A
    // width taken from the untagged text would make them equal.
    EXPECT_GT(natural("heading"), natural("plain"));
    // The first line of this text is "Hi" as well, so the measurement has to look past it to the
    // line of 21 characters. Staying below 600, the window's width, shows that the view asks for
    // its text and not for all the room there is.
    EXPECT_GT(natural("long"), 3 * natural("plain"));
    EXPECT_LT(natural("long"), 600);
  });
}

// A long message in a scroller: its height is known, estimated for the lines that the view has
// not laid out yet, by the first frame it is painted in, so the scroller does not grow under the
// reader as the view lays its lines out.
TEST(RichText, ALongTextTakesItsWholeHeightInItsFirstFrame) {
  std::string markdown;
  for (int i = 0; i < 400; ++i)
    markdown += std::format("Paragraph {} of a long message that wraps onto a second line.\n\n", i);
  run_application([&] {
    WindowDriver driver(360, 300);
    driver.apply(
        ops_of({kRootOp, create_op(5, 0, "scroll", R"({"grow":true})"),
                create_op(1, 5, "rich-text",
                          std::format(R"({{"markdown":{}}})", nodes::quoted_json(markdown)),
                          R"("id":"long")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* view = GTK_WIDGET(view_of(driver, "long"));
    // Read right after the window is shown, before the wait below gives the view time to lay out
    // more lines.
    int first = gtk_widget_get_height(view);
    driver.wait_for([] { return false; }, std::chrono::milliseconds(600));
    int settled = gtk_widget_get_height(view);
    // 400 paragraphs at 20 pixels or more each give over 8000 pixels. This guards the next check,
    // which two equally small heights would also pass.
    EXPECT_GT(settled, 400 * 20);
    // The allowance is 5 percent of the final height, for example 500 pixels at 10000, since the
    // first height may rest on estimates.
    EXPECT_NEAR(first, settled, settled * 0.05);
  });
}

TEST(CodeView, TheGutterFitsTheLargestLineNumber) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(5, 0, "column", "{}"),
         create_op(1, 5, "code-view", R"({"text":"int x = 1;\n","language":"cpp"})",
                   R"("id":"code")"),
         create_op(2, 5, "code-view", R"({"text":"@@ -8,2 +120,2 @@\n a\n-b\n+c\n","mode":"diff"})",
                   R"("id":"diff")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* code = buffer_of(driver, "code");
    // The first character belongs to the keyword "int" and carries two tags at once, one for the
    // syntax and one for code in general.
    EXPECT_TRUE(tagged(code, "syntax.keyword", 0));
    EXPECT_TRUE(tagged(code, "code", 0));
    auto gutter = [&](const char* ref) {
      // The view holds the gutter in a child of its own.
      auto* holder = gtk_text_view_get_gutter(view_of(driver, ref), GTK_TEXT_WINDOW_LEFT);
      return gtk_drawing_area_get_content_width(
          GTK_DRAWING_AREA(gtk_widget_get_first_child(holder)));
    };
    // Lays the string out with the view's own font settings, so the expected width follows the
    // fonts of the machine that runs the test. The call returns a new reference, which adopt takes
    // over and releases.
    auto measured = [&](const char* ref, const char* text) {
      auto layout = gtk::Ref<PangoLayout>::adopt(
          gtk_widget_create_pango_layout(GTK_WIDGET(view_of(driver, ref)), text));
      int width = 0;
      pango_layout_get_pixel_size(layout.get(), &width, nullptr);
      return width;
    };
    EXPECT_EQ(gutter("code"), measured("code", "1  "));
    EXPECT_EQ(gutter("diff"), measured("diff", "121 121  "));
    EXPECT_TRUE(tagged(buffer_of(driver, "diff"), "diff.remove", 21));
  });
}

TEST(TextColors, WithoutADesignRolesFallBackToTheThemesNamedColours) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, rich_text(1, "x", R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto& node = *driver.find("note");
    auto* widget = node.inner.get();
    // Looks the colour up in the widget's style, so the expected values come from the running
    // theme and are not fixed here. An unknown name fails the test by itself, as the colour would
    // otherwise stay at zero.
    auto named = [&](const char* name) {
      GdkRGBA color{};
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      EXPECT_TRUE(
          gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), name, &color))
          << name;
      G_GNUC_END_IGNORE_DEPRECATIONS
      return color;
    };
    auto string = kinds::text_color(node, "syntax.string");
    auto success = named("success_color");
    EXPECT_TRUE(gdk_rgba_equal(&string, &success));
    // The background roles thin out a theme colour by scaling its alpha: an opaque
    // success_bg_color gives 0.14 here, and an opaque view_bg_color gives 0.45 for "code" below.
    // Red, green and blue are not scaled, which the check on red samples.
    auto added = kinds::text_color(node, "diff.add.background");
    auto success_bg = named("success_bg_color");
    EXPECT_NEAR(added.alpha, success_bg.alpha * 0.14, 1e-6);
    EXPECT_NEAR(added.red, success_bg.red, 1e-6);
    auto code = kinds::text_color(node, "code");
    EXPECT_NEAR(code.alpha, named("view_bg_color").alpha * 0.45, 1e-6);
    // Plain text has no named colour of its own to compare with; it takes the colour that the
    // widget already draws with.
    GdkRGBA own{};
    gtk_widget_get_color(widget, &own);
    auto plain = kinds::text_color(node, "fg.default");
    EXPECT_TRUE(gdk_rgba_equal(&plain, &own));
  });
}

TEST(TextColors, ADesignColourIsTakenAsItStands) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {R"({"op":"design","mode":"custom","metrics":{"values":{},"scale":1},"appearance":{"scheme":"light","light":{"bg.panel-2":{"rgba":"#11223344"}},"dark":{},"style":{}}})",
         kRootOp, rich_text(1, "x", R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto code = kinds::text_color(*driver.find("note"), "code");
    // The "code" role reads the palette's "bg.panel-2". Its last byte, 0x44, gives an alpha of
    // about 0.267; with the 0.45 used for the theme's colour it would be about 0.12, so the check
    // shows that no scaling is applied.
    EXPECT_NEAR(code.red, 0x11 / 255.0, 1e-3);
    EXPECT_NEAR(code.alpha, 0x44 / 255.0, 1e-3);
    // A role that the palette lacks takes the theme's colour, not a transparent one.
    EXPECT_GT(kinds::text_color(*driver.find("note"), "syntax.keyword").alpha, 0.5);
  });
}

// Markdown with a table, a list, code and a link; source code; and a diff with its gutter.
std::string gallery() {
  constexpr const char* message =
      "## Release notes\n\nThe **engine** runs, *mostly*. See [the notes](https://example.invalid) "
      "and ask @Ada.\n\n1. Build\n2. Test `./dev test`\n\n| Part | State |\n|:--|--:|\n| gears | "
      "done |\n| cards | 90% |\n\n> Quoted from the lab.\n\n```cpp\nint main() { return 0; }\n```";
  constexpr const char* source =
      "// Adds two numbers.\nint add(int a, int b) {\n  return a + b;  // \"sum\"\n}\n";
  // The counts in the hunk header must fit the lines: two unchanged lines and one removed make 3
  // old ones, two unchanged and one added make 3 new ones.
  constexpr const char* diff =
      "--- a/engine.c\n+++ b/engine.c\n@@ -1,3 +1,3 @@\n int gears = 4;\n-int cards = 0;\n+int "
      "cards = 90;\n return;\n";
  return ops_of(
      {kRootOp, create_op(1, 0, "column", R"({"gap":"section","grow":true})"),
       create_op(
           2, 1, "rich-text",
           std::format(R"({{"markdown":{},"mentions":["Ada"]}})", nodes::quoted_json(message)),
           R"("id":"notes")"),
       create_op(3, 1, "code-view",
                 std::format(R"({{"text":{},"language":"c"}})", nodes::quoted_json(source)), "", 1),
       create_op(4, 1, "code-view",
                 std::format(R"({{"text":{},"mode":"diff"}})", nodes::quoted_json(diff)), "", 2)});
}

TEST(Gallery, RichTextAndCodeDrawInLightAndDark) {
  run_application([] { expect_light_and_dark("rich-text", 560, 760, gallery()); });
}

// Code of several families: nested comments, a heredoc, a Lisp, a SQL dialect and assembly.
std::string languages_gallery() {
  struct Sample {
    const char* language;
    const char* text;
  };
  const Sample samples[] = {
      {"ocaml",
       "(* a (* nested *) comment *)\nlet rec fact n = if n = 0 then 1 else n * fact (n - 1)\n"},
      {"bash", "cat <<EOF > notes.txt\nHello $USER\nEOF\nfor f in *.md; do echo \"$f\"; done\n"},
      {"scheme", "; squares\n(define (square x) (* x x))\n(display (map square '(1 2 3)))\n"},
      {"postgres",
       "SELECT name, count(*) FROM mail -- per sender\nWHERE body ~ $re$\\d+$re$ GROUP BY 1;\n"},
      {"nasm", "_start:\n  mov rax, 60 ; exit\n  xor edi, edi\n  syscall\n"},
  };
  // The views are gathered as text and joined on afterwards, since ops_of is given a fixed list
  // here. Node ids start at 2 because 0 is the root and 1 the column; id - 2 then gives the child
  // indexes 0 to 4.
  std::string views;
  int id = 2;
  for (const auto& sample : samples) {
    views += "," + create_op(id, 1, "code-view",
                             std::format(R"({{"text":{},"language":"{}"}})",
                                         nodes::quoted_json(sample.text), sample.language),
                             "", id - 2);
    ++id;
  }
  auto ops = ops_of({kRootOp, create_op(1, 0, "column", R"({"gap":"section","grow":true})")});
  // Cuts the closing bracket off the finished array, adds the views, which each begin with a
  // comma, and closes the array again. This relies on ops_of ending its result with that bracket.
  return ops.substr(0, ops.size() - 1) + views + "]";
}

TEST(Gallery, CodeOfSeveralLanguagesDrawsInLightAndDark) {
  run_application([] { expect_light_and_dark("code-languages", 560, 560, languages_gallery()); });
}

}  // namespace
}  // namespace ravu::native::testing
