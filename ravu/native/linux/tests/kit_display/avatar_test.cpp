/*
 * Drives avatar faces, their rings, the button and menu that show a face, and avatar stacks
 * through a real GTK window, then checks the widgets that result. The window tests share one path:
 * JSON operations built from kDesign, kRootOp and create_op go to a WindowDriver inside
 * run_application, wait_shown lets the window lay itself out, and the widgets are then looked up
 * by id and measured. Later "set" operations change the same nodes, so widget pointers taken
 * earlier are used again after an update. The drawing test compares two screenshots cut by
 * drawn_area.
 */
#include "ravu/native/linux/kinds/avatar.hpp"

#include <climits>
#include <cmath>
#include <format>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The four avatar sizes all differ, so a measured width tells which size was applied; medium is 25
// to stay apart from small at 24. A stack face of 32 divides evenly by four, which gives the stack
// tests an overlap of 8 and a step of 24.
constexpr const char* kDesign =
    R"({"op":"design","mode":"native","metrics":{"values":{"avatar.small":24,"avatar.medium":25,"avatar.large":40,"avatar.stack":32,"avatar.ring-width":2,"avatar.ring-gap":2,"unread.size":8}}})";

TEST(Avatar, TheFaceShowsTheFirstAndLastInitialInCapitals) {
  struct Case {
    const char* initials;
    const char* shown;
  };
  // "ABC" is spaced to "A B C" and keeps its first and last letter, "AC". A single "J" must not be
  // doubled, and "é" takes two bytes in UTF-8, so picking or capitalising by byte would break the
  // last case.
  for (auto c :
       {Case{"JD", "JD"}, Case{"jd", "JD"}, Case{"ABC", "AC"}, Case{"J", "J"}, Case{"éa", "ÉA"}}) {
    EXPECT_EQ(kinds::shown_initials(kinds::spaced_initials(c.initials)), c.shown) << c.initials;
  }
  EXPECT_EQ(kinds::spaced_initials("ABC"), "A B C");
  // A text has to give the same colour on each call, or a person's face would change colour
  // between updates. The empty text is drawn from many times instead, since its colour may vary.
  EXPECT_EQ(kinds::face_colour("J D"), kinds::face_colour("J D"));
  std::set<int> random;
  // The set is ordered, so its first and last elements are the lowest and highest of the 200
  // colours, and two checks cover the whole range.
  for (int i = 0; i < 200; ++i) random.insert(kinds::face_colour(""));
  EXPECT_GE(*random.begin(), 1);
  EXPECT_LE(*random.rbegin(), 13);
  for (const char* text : {"A", "B C", "X Y Z", "Q"}) {
    int colour = kinds::face_colour(text);
    EXPECT_GE(colour, 1);
    EXPECT_LE(colour, 14);
  }
}

TEST(Avatar, SizeInitialsAndTheDefaultGlyphFollowTheProps) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kDesign, kRootOp,
         create_op(1, 0, "avatar", R"({"initials":"AL","size":"small"})", R"("id":"ada")")}));
    ASSERT_TRUE(driver.wait_shown());
    // The inner widget of an avatar node is the face itself. Its first child is the label with the
    // initials, and the default glyph follows as the label's sibling.
    auto* face = driver.find("ada")->inner.get();
    EXPECT_EQ(gtk_widget_get_width(face), 24);
    EXPECT_TRUE(gtk_widget_has_css_class(face, "contrasted"));
    auto* label = gtk_widget_get_first_child(face);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "AL");
    EXPECT_TRUE(gtk_widget_get_visible(label));

    // No picture can be loaded from this path, so the face must not take the "image" class and has
    // to go on showing its label. The "contrasted" class seen at the small size must go at medium.
    driver.apply(R"([{"op":"set","node":1,"props":{"size":"medium","image":"/no/such.png"}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(face, "contrasted"));
    EXPECT_FALSE(gtk_widget_has_css_class(face, "image"));
    EXPECT_TRUE(gtk_widget_get_visible(label));

    // Empty initials hide the label and leave the glyph to stand for the person. The glyph is
    // expected at 20 pixels, half of the large face's 40.
    driver.apply(
        R"([{"op":"set","node":1,"props":{"size":"large","color":"work","initials":""}}])");
    EXPECT_FALSE(gtk_widget_get_visible(label));
    auto* glyph = gtk_widget_get_next_sibling(label);
    ASSERT_NE(glyph, nullptr);
    EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(glyph)), "adw-avatar-default-symbolic");
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(glyph)), 20);
    EXPECT_TRUE(gtk_widget_has_css_class(face, "ravu-category-work"));
    // Only the colour changes here. The class of the old category must be taken off as the new one
    // is added, or the styles of both would apply to one face.
    driver.apply(
        R"([{"op":"set","node":1,"props":{"size":"large","color":"home","initials":""}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(face, "ravu-category-work"));
    EXPECT_TRUE(gtk_widget_has_css_class(face, "ravu-category-home"));
  });
}

TEST(Avatar, ARingIsMadeOnlyAtCreationAndAnimatesOnlyForMovingStyles) {
  run_application([] {
    WindowDriver driver;
    // Both avatars sit in one row and differ in that only node 1 is created with a ring, which
    // decides below whether a frame exists around the face.
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(3, 0, "row", "{}"),
         create_op(1, 3, "avatar", R"({"initials":"AL","size":"large","ring":"working"})",
                   R"("id":"ringed")"),
         create_op(2, 3, "avatar", R"({"initials":"CB","size":"large"})", R"("id":"plain")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* face = driver.find("ringed")->inner.get();
    // The ring is a frame wrapped around the face, so it is reached as the face's parent and the
    // face keeps its own 40 pixels inside it.
    auto* ring = gtk_widget_get_parent(face);
    ASSERT_TRUE(kinds::is_frame(ring));
    int width = 0;
    gtk_widget_measure(ring, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    // Ring width 2 and gap 2 make 4 pixels on each side: 40 + 2 * 4 = 48.
    EXPECT_EQ(width, 40 + 2 * 4);
    EXPECT_EQ(gtk_widget_get_width(face), 40);
    EXPECT_TRUE(gtk_widget_has_css_class(ring, "ravu-ring-working"));
    EXPECT_TRUE(kinds::frame_ticking(ring));
    // The style changes on the frame that is already there, so the pointer taken above stays in
    // use. "warn" stands still: the ticking has to stop, and the class of the former style has to
    // go.
    driver.apply(
        R"([{"op":"set","node":1,"props":{"initials":"AL","size":"large","ring":"warn"}}])");
    EXPECT_FALSE(kinds::frame_ticking(ring));
    EXPECT_TRUE(gtk_widget_has_css_class(ring, "ravu-ring-warn"));
    EXPECT_FALSE(gtk_widget_has_css_class(ring, "ravu-ring-working"));

    // Node 2 was created without a ring, so a ring given later must not put a frame between the
    // face and its parent.
    driver.apply(
        R"([{"op":"set","node":2,"props":{"initials":"CB","size":"large","ring":"working"}}])");
    EXPECT_FALSE(kinds::is_frame(gtk_widget_get_parent(driver.find("plain")->inner.get())));
  });
}

TEST(Avatar, AnAvatarButtonShowsItsFaceUntilItIsBusy) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(1, 0, "row", "{}"),
         create_op(
             2, 1, "button",
             R"({"presentation":"avatar","initials":"GH","avatar-size":"large","label":"Account"})",
             R"("id":"account","events":["press"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = driver.find("account")->inner.get();
    EXPECT_TRUE(gtk_widget_has_css_class(button, "image-button"));
    GtkWidget* face = nullptr;
    // Goes down the chain of first children and looks through all siblings at each level, until a
    // level holds a widget with the CSS name "avatar". This spares the test from knowing how many
    // boxes the button puts around its face.
    for (auto* at = gtk_widget_get_first_child(button); at != nullptr && face == nullptr;
         at = gtk_widget_get_first_child(at)) {
      for (auto* child = at; child != nullptr; child = gtk_widget_get_next_sibling(child)) {
        if (g_str_equal(gtk_widget_get_css_name(child), "avatar")) face = child;
      }
    }
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(gtk_widget_get_width(face), 40);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(face))), "GH");
    // The set repeats the button's other props, so "busy" is the only difference. The face must be
    // hidden but still exist, as the pointer found above is read again.
    driver.apply(
        R"([{"op":"set","node":2,"props":{"presentation":"avatar","initials":"GH","avatar-size":"large","label":"Account","busy":true}}])");
    EXPECT_FALSE(gtk_widget_get_visible(face));
    // act answers with an error text or with nothing, so nullopt means that the click was accepted
    // although the button is busy.
    EXPECT_EQ(driver.act("account", "click"), std::nullopt);
  });
}

TEST(Avatar, AnAvatarMenuShowsTheFaceInPlaceOfItsLabel) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(1, 0, "row", "{}"),
         create_op(
             2, 1, "menu",
             R"({"presentation":"avatar","initials":"AL","avatar-size":"medium","label":"Account","entries":[{"value":"out","label":"Sign out"}]})",
             R"("id":"who","events":["choose"])")}));
    ASSERT_TRUE(driver.wait_shown());
    // The menu's inner widget holds its toggle button as first child. The face must be that
    // button's direct child, the place where the label would otherwise be.
    auto* toggle = gtk_widget_get_first_child(driver.find("who")->inner.get());
    auto* face = gtk_button_get_child(GTK_BUTTON(toggle));
    ASSERT_STREQ(gtk_widget_get_css_name(face), "avatar");
    EXPECT_EQ(gtk_widget_get_width(face), 25);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(face))), "AL");
  });
}

TEST(AvatarStack, AvatarsOverlapByAQuarterAndABadgeCountsThoseBeyondTheLimit) {
  run_application([] {
    WindowDriver driver;
    // The array is put together by hand because the loop below appends to it; the closing bracket
    // is added only when it is applied.
    std::string ops =
        std::string("[") + kDesign + "," + kRootOp + "," +
        create_op(1, 0, "avatar-stack", R"({"label":"Five people"})", R"("id":"people")");
    for (int i = 0; i < 5; ++i)
      ops += "," + create_op(10 + i, 1, "avatar", R"({"initials":"P","size":"stack"})", "", i);
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* stack = driver.find("people")->inner.get();
    int width = 0;
    gtk_widget_measure(stack, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    // The first face takes its full 32 pixels and each of the four others adds the three quarters
    // that are not overlapped: 32 + 4 * 24 = 128.
    EXPECT_EQ(width, 32 + 4 * 24);
    auto* badge = gtk_widget_get_last_child(stack);
    // The badge is the stack's last child even when nothing is left out, so the test reads its
    // child visibility, which a parent sets for its own children, and not whether it exists.
    EXPECT_FALSE(gtk_widget_get_child_visible(badge));
    EXPECT_EQ(driver.find("people")->kind->describe(*driver.find("people")), "img");

    driver.apply(R"([{"op":"set","node":1,"props":{"label":"Five people","max":3}}])");
    // The badge's visibility is waited for, since it need not have changed by the time apply
    // returns.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_child_visible(badge); }));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(badge)), "+2");
    EXPECT_EQ(gtk_widget_get_width(badge), 32);
    gtk_widget_measure(stack, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    // Three faces take 32 + 2 * 24 = 80, and the badge, as wide as a face and overlapping like
    // one, adds 24 more for 104.
    EXPECT_EQ(width, 32 + 2 * 24 + 24);

    // A limit equal to the number of faces leaves none over, so the badge has to go rather than
    // count zero.
    driver.apply(R"([{"op":"set","node":1,"props":{"label":"Five people","max":5}}])");
    EXPECT_TRUE(driver.wait_for([&] { return !gtk_widget_get_child_visible(badge); }));
  });
}

// The pixels the window draws in a widget's area, whole pixels inside it and left of `before`
// (window coordinates): rows of RGBA.
std::vector<std::vector<guchar>> drawn_area(WindowDriver& driver, GtkWidget* widget, int before,
                                            const std::string& file) {
  graphene_rect_t bounds;
  // An empty result stands for a failed screenshot or a widget without bounds in the window.
  // Callers must check for it, because two empty results would compare as equal.
  if (!driver.screenshot(file) ||
      !gtk_widget_compute_bounds(widget, GTK_WIDGET(driver.window()), &bounds)) {
    return {};
  }
  auto texture = gtk::Ref<GdkTexture>::adopt(gdk_texture_new_from_filename(file.c_str(), nullptr));
  if (!texture) return {};
  const int width = gdk_texture_get_width(texture.get());
  // Four bytes for each pixel and no padding between rows; the stride given to the download and
  // the index computed for each row both rely on this.
  std::vector<guchar> pixels(static_cast<std::size_t>(width) *
                             gdk_texture_get_height(texture.get()) * 4);
  gdk_texture_download(texture.get(), pixels.data(), static_cast<gsize>(width) * 4);
  // The picture holds the window's surface, which keeps a margin around the window's content.
  double shift_x = 0, shift_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(driver.window()), &shift_x, &shift_y);
  // The cap is applied before the surface shift is added, so INT_MAX can be passed for "no cap"
  // without overflowing. This edge stays in window coordinates until the row is copied.
  const int right =
      std::min(before, static_cast<int>(std::floor(bounds.origin.x + bounds.size.width)));
  const int dx = static_cast<int>(shift_x), dy = static_cast<int>(shift_y);
  // The near edges round up and the far edges round down, which leaves out pixels the widget
  // covers only in part. A widget from 10.5 to 42.5 gives columns 11 to 41.
  const int left = static_cast<int>(std::ceil(bounds.origin.x)) + dx;
  const int top = static_cast<int>(std::ceil(bounds.origin.y)) + dy;
  const int bottom = static_cast<int>(std::floor(bounds.origin.y + bounds.size.height)) + dy;
  std::vector<std::vector<guchar>> rows;
  for (int y = top; y < bottom; ++y) {
    const auto* start = &pixels[(static_cast<std::size_t>(y) * width + left) * 4];
    rows.emplace_back(start, start + static_cast<std::ptrdiff_t>(right + dx - left) * 4);
  }
  return rows;
}

// The next face of a stack, with the ring that parts it from the one before, draws nothing over
// that face short of where it begins: the three quarters that hold the initials stay as they were
// drawn alone.
TEST(AvatarStack, TheNextFaceLeavesTheInitialsOfTheOneBeforeWhole) {
  run_application(
      [] {
        WindowDriver driver;
        const ScreenshotFolder folder;
        driver.apply(std::string("[") + kDesign + "," + kRootOp + "," +
                     create_op(1, 0, "avatar-stack", "{}", R"("id":"people")") + "," +
                     create_op(10, 1, "avatar", R"({"initials":"EH","size":"stack"})", "") + "]");
        ASSERT_TRUE(driver.wait_shown());
        auto* faces = gtk_widget_get_first_child(driver.find("people")->inner.get());
        auto* first = gtk_widget_get_first_child(faces);
        ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(first) > 0; }));
        // The face is taken while it has no neighbour, as the reference for the picture with two
        // faces.
        const auto alone = drawn_area(driver, first, INT_MAX, folder / "stack-alone.png");
        ASSERT_FALSE(alone.empty());

        driver.apply(
            ops_of({create_op(11, 1, "avatar", R"({"initials":"SR","size":"stack"})", "", 1)}));
        GtkWidget* second = nullptr;
        ASSERT_TRUE(driver.wait_for([&] {
          second = gtk_widget_get_next_sibling(first);
          return second != nullptr && gtk_widget_get_mapped(second);
        }));
        // The condition is never true, so this waits out the whole 200 milliseconds and gives the
        // new face time to be drawn. Its result does not matter.
        driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
        graphene_rect_t next;
        ASSERT_TRUE(gtk_widget_compute_bounds(second, GTK_WIDGET(driver.window()), &next));
        graphene_rect_t own;
        ASSERT_TRUE(gtk_widget_compute_bounds(first, GTK_WIDGET(driver.window()), &own));
        // The pixel where the next face begins may take a shade of its edge.
        const int before = static_cast<int>(std::floor(next.origin.x)) - 1;
        // The bytes of a row that lie left of the cut. With the first face at 12 and the next at
        // 36, the cut is at 35 and 23 pixels, or 92 bytes, are kept.
        const auto kept = static_cast<std::size_t>(before - std::ceil(own.origin.x)) * 4;
        auto cut = alone;
        // Rows are only ever shortened; resizing a shorter row to the kept length would pad it
        // with zeros that were never drawn.
        for (auto& row : cut) row.resize(std::min(row.size(), kept));
        const auto together = drawn_area(driver, first, before, folder / "stack-two.png");
        ASSERT_FALSE(together.empty());
        EXPECT_TRUE(together == cut)
            << "the second face draws over the first one short of where it begins; see "
            << folder / "stack-two.png";
      });
}

// A stack can take its faces from a repeat over rows, as a list of people does: each row's face
// takes its place among the stack's avatars, and rows that come and go widen and narrow it.
TEST(AvatarStack, ARepeatInsideLaysItsRowsFacesOutAsTheStacksAvatars) {
  run_application([] {
    WindowDriver driver;
    // Doubled braces are literal ones for std::format. The rest has to bring its own leading
    // comma, or be empty as for "remove", to keep the JSON valid.
    auto row = [](std::string_view op, std::string_view key, std::string_view rest) {
      return std::format(R"({{"op":"{}","node":2,"key":"{}"{}}})", op, key, rest);
    };
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(1, 0, "avatar-stack", "{}", R"("id":"people")"),
         create_op(
             2, 1, "repeat", "{}",
             R"("template":[{"node":3,"index":0,"kind":"avatar","props":{"initials":{"field":"initials"},"color":{"field":"color"},"size":"stack"}}])"),
         row("insert", "ada", R"(,"index":0,"row":{"initials":"AL","color":"coral"})"),
         row("insert", "grace", R"(,"index":1,"row":{"initials":"GH","color":"sky"})"),
         row("insert", "edsger", R"(,"index":2,"row":{"initials":"ED","color":"green"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* stack = driver.find("people")->inner.get();
    auto* faces = gtk_widget_get_first_child(stack);
    std::vector<GtkWidget*> shown;
    for (auto* child = gtk_widget_get_first_child(faces); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      shown.push_back(child);
    }
    // The rows' faces must be direct children of the stack's face container, with no widget of the
    // repeat between them, or the stack would lay out one child instead of three.
    ASSERT_EQ(shown.size(), 3u);
    auto width = [&] {
      int natural = 0;
      gtk_widget_measure(stack, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr,
                         nullptr);
      return natural;
    };
    EXPECT_EQ(width(), 32 + 2 * 24);
    // Measuring needs no layout, but the position read next does, so the test waits until the last
    // face has been given its width.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(shown[2]) == 32; }));
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    ASSERT_TRUE(gtk_widget_compute_point(shown[2], faces, &origin, &at));
    // The third face begins two steps of 24 along.
    EXPECT_EQ(at.x, 48.0F);

    driver.apply(ops_of({row("remove", "grace", "")}));
    EXPECT_EQ(width(), 32 + 24);
  });
}

}  // namespace
}  // namespace ravu::native::testing
