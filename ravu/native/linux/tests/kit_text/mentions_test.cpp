/*
 * Feeds JSON operations to a window holding text fields and rich text, then checks how mentions
 * and code are marked. The tests first wait until the window is shown, then look at the text
 * buffer's tags, at the boxes that the tags cover on screen, at the colours stored on a tag, or at
 * drawn pixels. Positions in the text are character offsets into the whole buffer, newlines
 * included. The window work runs inside the callback given to run_application, and the colour
 * scheme and the design outlast a single window, so their order matters.
 */
#include "ravu/native/linux/kinds/mentions.hpp"

#include <format>
#include <optional>
#include <string>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The ref must name a node that is already in the window and whose inner widget is the text view
// itself, since the result of the lookup is dereferenced at once.
GtkTextView* view_of(WindowDriver& driver, std::string_view ref) {
  return GTK_TEXT_VIEW(driver.find(ref)->inner.get());
}

// Gives null when the view's tag table has no tag of that name, so callers that use the tag
// directly depend on it having been created.
GtkTextTag* tag(GtkTextView* view, const char* name) {
  return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(gtk_text_view_get_buffer(view)),
                                   name);
}

// Whether the tag covers the character at the offset.
bool tagged(GtkTextView* view, const char* name, int offset) {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(view), &at, offset);
  auto* found = tag(view, name);
  // A tag that was never created counts as not covering the character, so a check for absence
  // passes whether the tag is missing or merely applied elsewhere.
  return found != nullptr && gtk_text_iter_has_tag(&at, found);
}

// The [start, end) offsets of every range of the tag.
std::vector<std::pair<int, int>> ranges(GtkTextView* view, const char* name) {
  std::vector<std::pair<int, int>> out;
  int count = gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(view));
  for (int at = 0; at < count; ++at) {
    if (!tagged(view, name, at)) continue;
    // A tagged character that starts where the last range ends extends it: for a mention at 28,
    // {28, 29} grows to {28, 32}. Two mentions with nothing between them would therefore come out
    // as one range.
    if (!out.empty() && out.back().second == at) {
      out.back().second = at + 1;
    } else {
      out.emplace_back(at, at + 1);
    }
  }
  return out;
}

// The extra properties are pasted into the JSON object right after the text, so they must be empty
// or begin with a comma, as kNames does. The field goes under node 1, which has to be created
// first.
std::string field(int node, std::string_view text, std::string_view extra_props,
                  std::string_view ref) {
  return create_op(
      node, 1, "text-field",
      std::format(R"({{"multiline":true,"text":{}{}}})", nodes::quoted_json(text), extra_props),
      std::format(R"("id":"{}")", ref));
}

// One name is the beginning of the other, so "@anna" shows whether the longer name wins over
// "@ann".
constexpr const char* kNames = R"(,"trigger":"@","mentions":["ann","anna"])";

TEST(Mentions, ATextFieldTagsEachMentionAndKeepsRoomBesideIt) {
  run_application([] {
    WindowDriver driver;
    // Line one: a whole longer name, a name followed by "-", one after a letter, one at the end.
    // Line two: a mention before a comma. Line three: two mentions one space apart.
    constexpr const char* text = "@anna and @ann-x, b@ann and @ann\nhi @ann, ok\n@ann @anna";
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"), field(2, text, kNames, "note")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* view = view_of(driver, "note");
    // Line one has 32 characters and a newline, so line two starts at 33 and line three at 45. The
    // "@ann" at 10 is left out because "-" follows it, and the one at 19 because a letter comes
    // before it.
    EXPECT_EQ(ranges(view, "ravu-mention"),
              (std::vector<std::pair<int, int>>{{0, 5}, {28, 32}, {36, 40}, {45, 49}, {50, 55}}));
    // Lines that begin with a mention are indented; lines that end with one are narrowed.
    for (int line_start : {0, 45}) {
      // Both tags are looked for at the line's first character, even the one for a mention at the
      // line's end, because GTK takes paragraph settings such as margins and indent from there.
      // Lines one and three both begin and end with a mention.
      EXPECT_TRUE(tagged(view, "ravu-mention-opens", line_start)) << line_start;
      EXPECT_TRUE(tagged(view, "ravu-mention-closes", line_start)) << line_start;
    }
    // Line two begins with "hi", so it needs no indent although it contains a mention.
    EXPECT_FALSE(tagged(view, "ravu-mention-opens", 33));
    // Spaces widen a little, other neighbours by the inset, and the space beyond one shrinks.
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-8", 5));
    // Offsets 27 and 35 are the spaces just before a mention and get 6, while the space after one,
    // at 5, gets 8.
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-6", 27));
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-6", 35));
    // The comma at 40 touches the mention before it and gets 12; the space after that comma, at
    // 41, is the one that shrinks.
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-12", 40));
    EXPECT_TRUE(tagged(view, "ravu-mention-no-space", 41));
    // This space lies between two mentions and serves both: 8 for the one before it and 6 for the
    // one after it make 14.
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-14", 49));
    int spacing = 0;
    g_object_get(tag(view, "ravu-mention-spacing-14"), "letter-spacing", &spacing, nullptr);
    // Letter spacing is held in Pango units, so the 14 in the tag's name has to be multiplied by
    // PANGO_SCALE.
    EXPECT_EQ(spacing, 14 * PANGO_SCALE);

    // Typing retags the whole text.
    driver.apply(
        R"([{"op":"set","node":2,"seq":0,"props":{"multiline":true,"text":"x @ann","trigger":"@","mentions":["ann"]}}])");
    EXPECT_EQ(ranges(view, "ravu-mention"), (std::vector<std::pair<int, int>>{{2, 6}}));
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-6", 1));
    // In the earlier text offset 0 opened a line with a mention. Now an "x" stands there, so a
    // retagging that left old tags behind would fail here.
    EXPECT_FALSE(tagged(view, "ravu-mention-opens", 0));
    // Without a list of names the tags of the last tagging stay.
    driver.apply(
        R"([{"op":"set","node":2,"seq":0,"props":{"multiline":true,"text":"x @ann","trigger":"@"}}])");
    EXPECT_EQ(ranges(view, "ravu-mention"), (std::vector<std::pair<int, int>>{{2, 6}}));
  });
}

TEST(Mentions, APillCoversEachDisplayLineOfItsMentionAndALeadingOneIsIndented) {
  run_application([] {
    WindowDriver driver;
    // With the "@" this is a run of 53 characters without a space, too long for the 220-wide
    // column, so the mention has to break in the middle.
    constexpr const char* name = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", R"({"width":220})"),
                field(2, std::format("@{} and @ann", name),
                      std::format(R"(,"trigger":"@","mentions":["ann","{}"])", name), "note")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* view = view_of(driver, "note");
    auto* mention = tag(view, "ravu-mention");
    ASSERT_NE(mention, nullptr);
    // Three segments are two display lines of the long name and one for "@ann". The line breaks
    // depend on the layout, hence the wait.
    ASSERT_TRUE(driver.wait_for([&] { return kinds::tag_segments(view, mention).size() == 3; }));
    auto segments = kinds::tag_segments(view, mention);
    // The long name wraps: one pill per display line, the second below the first.
    EXPECT_GT(segments[1].origin.y, segments[0].origin.y);
    // The second pill must start at or below the bottom of the first, or the two would overlap.
    EXPECT_GE(segments[1].origin.y, segments[0].origin.y + segments[0].size.height);
    for (const auto& segment : segments) {
      EXPECT_GT(segment.size.width, 0);
      EXPECT_GT(segment.size.height, 0);
    }
    GtkTextIter first;
    gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(view), &first);
    GdkRectangle location;
    gtk_text_view_get_iter_location(view, &first, &location);
    // A mention that opens a line has no character before it whose spacing could be widened, so
    // its room comes from the line's indent. It is the same 6 that a space before a mention gets.
    EXPECT_EQ(location.x, 6);
    EXPECT_EQ(static_cast<int>(segments[0].origin.x), 6);
    auto band = kinds::display_line_box(view, first);
    // The pill takes its top and height from the box of its display line. The segment holds
    // floats, which are cut to whole pixels to compare with the box.
    EXPECT_EQ(band.y, static_cast<int>(segments[0].origin.y));
    EXPECT_EQ(band.height, static_cast<int>(segments[0].size.height));
  });
}

TEST(Mentions, RichTextKeepsRoomForItsMentionsAndInlineCodeHasChips) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "rich-text",
                                   R"({"markdown":"@Ada runs `make` now","mentions":["Ada"]})",
                                   R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* view = view_of(driver, "note");
    // Rich text calls its tag "mention" where the text field has "ravu-mention", but the tags that
    // make room around it have the same names in both. "@Ada" covers 0 to 3, so the space after it
    // is at 4.
    EXPECT_TRUE(tagged(view, "mention", 0));
    EXPECT_TRUE(tagged(view, "ravu-mention-opens", 0));
    EXPECT_TRUE(tagged(view, "ravu-mention-spacing-8", 4));
    EXPECT_NE(g_object_get_data(G_OBJECT(tag(view, "mention")), "ravu-mention-fill"), nullptr);
    EXPECT_EQ(kinds::tag_segments(view, tag(view, "mention")).size(), 1u);
    EXPECT_EQ(kinds::tag_segments(view, tag(view, "inline-code")).size(), 1u);
  });
}

// A primary card's pill is the accent's foreground colour, so it shows only on a card that the
// design fills with the accent; on a washed or undrawn card the pill keeps the light tint.
TEST(Mentions, OnlyACardFilledWithTheAccentGivesItsMentionsTheAccentPill) {
  // The two surfaces differ in their text colour alone: the filled one has the same white that the
  // design below gives to "accent.on", the washed one a dark colour.
  constexpr const char* kWashed = R"("text":{"light":"#1b1e24ff","dark":"#1b1e24ff"})";
  constexpr const char* kFilled = R"("text":{"light":"#ffffffff","dark":"#ffffffff"})";
  struct Case {
    const char* surface;  // the design's primary surface, or none for no design
    bool accent_pill;
  };
  run_application([&] {
    // Without a design first: a design stays in force until another replaces it.
    for (auto [surface, accent_pill] :
         {Case{nullptr, false}, Case{kWashed, false}, Case{kFilled, true}}) {
      SCOPED_TRACE(surface == nullptr ? "no design" : surface);
      auto card = create_op(1, 0, "column", R"({"card":true,"emphasis":"primary"})");
      auto note = create_op(2, 1, "rich-text", R"({"markdown":"Ask @Ada","mentions":["Ada"]})",
                            R"("id":"note")");
      // Doubled braces are escapes for std::format, so the single placeholder receives the members
      // of "rest". In the round without a surface this string is built but not applied.
      auto design = std::format(
          R"({{"op":"design","mode":"custom","metrics":{{"values":{{}},"scale":1}},)"
          R"("appearance":{{"scheme":"light","light":{{"accent.on":{{"rgba":"#ffffffff"}}}},)"
          R"("dark":{{}},"style":{{"components":{{"surface":{{"primary":{{"rest":{{{}}}}}}}}}}}}}}})",
          surface == nullptr ? "" : surface);
      WindowDriver driver;
      driver.apply(surface == nullptr ? ops_of({kRootOp, card, note})
                                      : ops_of({design, kRootOp, card, note}));
      ASSERT_TRUE(driver.wait_shown());
      auto* mention = tag(view_of(driver, "note"), "mention");
      EXPECT_EQ(g_object_get_data(G_OBJECT(mention), "ravu-mention-primary") != nullptr,
                accent_pill);
      auto* fill = static_cast<GdkRGBA*>(g_object_get_data(G_OBJECT(mention), "ravu-mention-fill"));
      // The colour is dereferenced below. A failure here returns from the lambda, so the remaining
      // cases are skipped too.
      ASSERT_NE(fill, nullptr);
      // Opacity tells the two pills apart: the accent pill is more than half opaque, the light
      // tint is not.
      EXPECT_EQ(fill->alpha > 0.5F, accent_pill);
      // Any other pill is tinted as a text field tints its mentions.
      auto tint = kinds::mention_tint(*driver.find("note"));
      if (!accent_pill) EXPECT_TRUE(gdk_rgba_equal(fill, &tint));
    }
  });
}

TEST(Mentions, InlineCodeAndCodeBlocksStandOutFromTheTextAroundThemInLightAndDark) {
  run_application([] {
    auto* manager = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
      // The scheme is forced before the window is created, so the text is built and drawn in it
      // from the start.
      adw_style_manager_set_color_scheme(manager, scheme);
      WindowDriver driver(440, 200);
      driver.apply(
          ops_of({kRootOp, create_op(1, 0, "rich-text",
                                     R"({"markdown":"Run `make` now\n\n```\nmake all\n```"})",
                                     R"("id":"note")")}));
      ASSERT_TRUE(driver.wait_shown());
      auto* view = view_of(driver, "note");
      // Each span's fill against the bare view far right of the first line, which is no code.
      std::optional<graphene_point_t> first_line;
      // The inline code must come first: it lies on the first line and fixes the height at which
      // the bare view is sampled for both spans.
      for (const char* name : {"inline-code", "code"}) {
        SCOPED_TRACE(name);
        std::vector<graphene_rect_t> spans;
        ASSERT_TRUE(driver.wait_for(
            [&] { return !(spans = kinds::tag_segments(view, tag(view, name))).empty(); }));
        // The condition never holds, so this just gives the window another 100 ms to draw before
        // its pixels are read.
        driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
        auto* window = GTK_WIDGET(driver.window());
        // Segments are in buffer coordinates while the pixels belong to the whole window, so a
        // point goes from buffer to text view and from there to window.
        auto to_window = [&](double x, double y) {
          int wx = 0, wy = 0;
          gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, static_cast<int>(x),
                                                static_cast<int>(y), &wx, &wy);
          auto from = GRAPHENE_POINT_INIT(static_cast<float>(wx), static_cast<float>(wy));
          graphene_point_t at;
          EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(view), window, &from, &at));
          return at;
        };
        auto span = to_window(spans[0].origin.x, spans[0].origin.y);
        if (!first_line) first_line = span;
        auto at = [](float x, float y, float width, float height) {
          return GRAPHENE_RECT_INIT(x, y, width, height);
        };
        auto pixels = drawn_pixels(window);
        double inside = pixels.fill(at(span.x, span.y, spans[0].size.width, spans[0].size.height));
        // The strip runs from x 340 to 400 in a window 440 wide, well past the short first line,
        // and is as tall as the span it is compared with.
        double bare = pixels.fill(at(340, first_line->y, 60, spans[0].size.height));
        EXPECT_GE(contrast_ratio(inside, bare), 1.2)
            << (scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "dark" : "light");
      }
    }
    // The style manager is shared by the whole process, so the forced scheme is lifted for
    // whatever test runs next.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
  });
}

// Mentions in a text field and in rich text, with inline code and a primary card's pills.
TEST(Gallery, MentionPillsAndCodeChipsDrawInLightAndDark) {
  // The field shows mentions inside a line and one that opens a line, next to rich text on the
  // plain background and on a primary card.
  auto ops = ops_of(
      {kRootOp, create_op(1, 0, "column", R"({"gap":"section","grow":true})"),
       field(2, "Thanks @anna, and ask @ann about it.\n@ann can you look?", kNames, "field"),
       create_op(
           3, 1, "rich-text",
           R"({"markdown":"@Ada ran `./dev test` and told @Grace the result.","mentions":["Ada","Grace"]})",
           R"("id":"notes")", 1),
       create_op(4, 1, "column", R"({"card":true,"emphasis":"primary"})", "", 2),
       create_op(5, 4, "rich-text",
                 R"({"markdown":"On a primary card @Ada still stands out.","mentions":["Ada"]})",
                 R"("id":"card-notes")")});
  run_application([&] {
    expect_light_and_dark("mentions", 440, 360, ops, [](WindowDriver& driver) {
      // Both rich texts must have a real height before the window counts as ready, since a text
      // not yet laid out would be missing from the picture.
      return driver.wait_for([&] {
        return gtk_widget_get_height(driver.find("notes")->inner.get()) > 10 &&
               gtk_widget_get_height(driver.find("card-notes")->inner.get()) > 10;
      });
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
