/*
 * Checks the small drawn kinds: icon, badge, status dot and app icon, and the icon font they rely
 * on. Most tests apply a create op, look the node up by id, and then send set ops to the same node
 * to see that classes from the earlier props are gone. The assertions read GTK state such as CSS
 * classes, stack children and image storage, not pixels. The last test needs no window: it loads
 * the font into the process and lays out glyphs with Pango directly.
 */
#include <format>
#include <fstream>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/style/queries.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// An icon's inner widget is a stack whose child named "custom" is a label holding the font glyph.
// The returned text belongs to that label, so use it before the icon changes.
const char* glyph_of(nodes::Node* icon) {
  auto* stack = GTK_STACK(icon->inner.get());
  return gtk_label_get_text(GTK_LABEL(gtk_stack_get_child_by_name(stack, "custom")));
}

// The stack child named "platform" is an image holding the themed icon name. The result is null
// when the image has no icon name, so compare it with nullptr before treating it as a string.
const char* icon_name_of(nodes::Node* icon) {
  auto* stack = GTK_STACK(icon->inner.get());
  return gtk_image_get_icon_name(GTK_IMAGE(gtk_stack_get_child_by_name(stack, "platform")));
}

TEST(Icons, AnIconShowsItsNamedChoiceAndNothingForAnUnknownOrInvalidOne) {
  run_application([] {
    WindowDriver driver;
    // The word in the icon's name prop is looked up among these cases. Codepoint 57344 is 0xE000,
    // the first private-use character, which is EE 80 80 in UTF-8, the bytes expected below.
    auto choices =
        R"("choices":[{"case":"mail","icon":{"platform":"mail-unread-symbolic","codepoint":57344}}])";
    // The "none" node has the same choices but names no case in them. The "bad" node gives its
    // icon directly, with codepoint 55296, which is 0xD800: a surrogate, not a character that
    // UTF-8 can encode.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(2, 1, "icon", R"({"name":"mail"})", std::format(R"("id":"mail",{})", choices)),
         create_op(3, 1, "icon", R"({"name":"none"})", std::format(R"("id":"none",{})", choices),
                   1),
         create_op(4, 1, "icon", R"({"name":{"platform":"x-symbolic","codepoint":55296}})",
                   R"("id":"bad")", 2)}));
    EXPECT_STREQ(icon_name_of(driver.find("mail")), "mail-unread-symbolic");
    EXPECT_STREQ(glyph_of(driver.find("mail")), "\xee\x80\x80");
    EXPECT_EQ(icon_name_of(driver.find("none")), nullptr);
    EXPECT_STREQ(glyph_of(driver.find("none")), "");
    // A bad codepoint drops only the glyph; the platform name given beside it is still kept, as
    // the next check shows.
    EXPECT_STREQ(glyph_of(driver.find("bad")), "");
    EXPECT_STREQ(icon_name_of(driver.find("bad")), "x-symbolic");
  });
}

// A tinted icon takes its hue's class; "none" or an unfit word takes it away again.
TEST(Icons, ATintedIconTakesItsHuesClassAndNoneGivesItUp) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "icon", R"({"name":"mail","tint":"blue"})", R"("id":"icon")")}));
    // The widget pointer is held across the set ops below, so the test also relies on a set
    // changing the icon in place and not building a new widget.
    auto* icon = driver.find("icon")->inner.get();
    EXPECT_TRUE(gtk_widget_has_css_class(icon, "ravu-tint-blue"));
    driver.apply(R"([{"op":"set","node":1,"props":{"name":"mail","tint":"coral"}}])");
    // The old hue has to go as the new one comes, or two tint rules would match the same widget.
    EXPECT_FALSE(gtk_widget_has_css_class(icon, "ravu-tint-blue"));
    EXPECT_TRUE(gtk_widget_has_css_class(icon, "ravu-tint-coral"));
    // These are JSON fragments pasted into the op, so the strings carry their own quotes and null
    // has none. The brace in the second one makes it unfit for a class name.
    for (const auto* gone : {R"("none")", R"("Bad{")", "null"}) {
      driver.apply(
          std::format(R"([{{"op":"set","node":1,"props":{{"name":"mail","tint":{}}}}}])", gone));
      // The first round removes the coral class; the later ones check that a further unfit value
      // does not bring it back.
      EXPECT_FALSE(gtk_widget_has_css_class(icon, "ravu-tint-coral")) << gone;
      EXPECT_FALSE(gtk_widget_has_css_class(icon, "ravu-tint-none")) << gone;
    }
  });
}

TEST(Icons, ABadgeHidesWhenEmptyAndAStatusDotIsNeverZeroSized) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "row", "{}"),
                create_op(2, 1, "badge", R"({"text":"","tone":"nowhere"})", R"("id":"badge")"),
                create_op(3, 1, "status-dot", R"({"label":"Unread"})", R"("id":"dot")", 1)}));
    auto* badge = driver.find("badge");
    EXPECT_FALSE(gtk_widget_get_visible(badge->outer.get()));
    // The tone stays unknown while the text changes, so the badge becomes visible without gaining
    // a class for a tone that does not exist.
    driver.apply(R"([{"op":"set","node":2,"props":{"text":"3","tone":"nowhere"}}])");
    EXPECT_TRUE(gtk_widget_get_visible(badge->outer.get()));
    EXPECT_FALSE(gtk_widget_has_css_class(badge->inner.get(), "ravu-badge-nowhere"));
    int width = 0, height = 0;
    // This reads the requested size, not the allocated one, so the check does not have to wait for
    // the window to be laid out.
    gtk_widget_get_size_request(driver.find("dot")->inner.get(), &width, &height);
    EXPECT_GE(width, 1);
    EXPECT_EQ(width, height);
  });
}

TEST(Icons, AStatusDotTakesTheFillColourItIsGivenAndGivesUpTheOldOne) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "status-dot", R"({"fill":"accent.default"})", R"("id":"dot")")}));
    auto* dot = driver.find("dot")->inner.get();
    // The class names come from the same function the style code offers, so the test does not
    // repeat how a colour token is spelled as a class. The result may be empty, so it is asserted
    // before it is dereferenced.
    const auto accent = style::color_class("ravu-fill", "accent.default", true);
    const auto danger = style::color_class("ravu-fill", "danger.text", true);
    ASSERT_TRUE(accent && danger);
    // A filled dot carries two classes: one that says it has a fill at all and one that names the
    // colour.
    EXPECT_TRUE(gtk_widget_has_css_class(dot, "ravu-filled"));
    EXPECT_TRUE(gtk_widget_has_css_class(dot, accent->c_str()));
    driver.apply(R"([{"op":"set","node":1,"props":{"fill":"danger.text"}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(dot, accent->c_str()));
    EXPECT_TRUE(gtk_widget_has_css_class(dot, danger->c_str()));
    // A null prop clears the fill, and both classes must go together; a leftover general class
    // would mark the dot as filled with no colour to use.
    driver.apply(R"([{"op":"set","node":1,"props":{"fill":null}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(dot, "ravu-filled"))
        << "without a fill it takes the text colour";
    EXPECT_FALSE(gtk_widget_has_css_class(dot, danger->c_str()));
  });
}

// A dot given an edge colour and no fill is an empty ring of that colour, not a dot of the text's
// colour; given a fill, it is filled again and the ring goes.
TEST(Icons, AStatusDotWithAnEdgeAndNoFillIsAnEmptyRing) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "status-dot", R"({"edge-color":"line.strong"})",
                                            R"("id":"dot")")}));
    auto* dot = driver.find("dot")->inner.get();
    const auto edge = style::color_class("ravu-edge-color", "line.strong", true);
    ASSERT_TRUE(edge);
    // With an edge and no fill, three classes work together: the ring shape, an edge on all sides,
    // and the edge's colour.
    EXPECT_TRUE(gtk_widget_has_css_class(dot, "ravu-dot-ring"));
    EXPECT_TRUE(gtk_widget_has_css_class(dot, "ravu-edge-all"));
    EXPECT_TRUE(gtk_widget_has_css_class(dot, edge->c_str()));
    EXPECT_FALSE(gtk_widget_has_css_class(dot, "ravu-filled"));
    // The edge colour is sent again together with the fill, so the ring goes because a fill is
    // there and not because the edge was dropped.
    driver.apply(
        R"([{"op":"set","node":1,"props":{"edge-color":"line.strong","fill":"accent.default"}}])");
    EXPECT_TRUE(gtk_widget_has_css_class(dot, "ravu-filled"));
    EXPECT_FALSE(gtk_widget_has_css_class(dot, "ravu-dot-ring"));
    EXPECT_FALSE(gtk_widget_has_css_class(dot, edge->c_str()));
  });
}

// The app icon shows the icon file its window was given; a window without one, or with one that
// does not load, shows the themed icon, here the generic one (the test has no themed icon).
TEST(Icons, TheAppIconIsTheWindowsIconFileAndTheThemedIconWhenItDoesNotLoad) {
  run_application([] {
    platform::TempDir dir;
    auto file = (dir / "icon.png").string();
    // The picture is 24 by 12, not square, so a swapped or forced size would show in the checks
    // below.
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 12);
    ASSERT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    // The file starts like a PNG but holds no image, so it exists and can be opened yet fails to
    // decode, unlike the missing file.
    std::ofstream(dir / "broken.png") << "\x89PNG not an image";
    for (auto [icon, loads] : {std::pair{file, true}, std::pair{std::string(), false},
                               std::pair{(dir / "missing.png").string(), false},
                               std::pair{(dir / "broken.png").string(), false}}) {
      // The icon file is given when the window is made, so each case needs a driver of its own.
      WindowDriver driver(480, 320, 1, true, "main", icon);
      driver.apply(ops_of({kRootOp, create_op(1, 0, "app-icon", "{}", R"("id":"app")")}));
      auto* image = GTK_IMAGE(driver.find("app")->inner.get());
      if (loads) {
        // The storage type is checked first: only an image that holds a paintable has one whose
        // size can be read.
        ASSERT_EQ(gtk_image_get_storage_type(image), GTK_IMAGE_PAINTABLE) << icon;
        auto* paintable = gtk_image_get_paintable(image);
        EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 24);
        EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable), 12);
      } else {
        EXPECT_STREQ(gtk_image_get_icon_name(image), "application-x-executable-symbolic") << icon;
      }
    }
  });
}

TEST(Icons, TheShippedIconFontDrawsTheGlyphsFoundByName) {
  run_application([] {
    // The font is added to this process's Fontconfig setup only; nothing is installed on the
    // system.
    ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                       reinterpret_cast<const FcChar8*>(RAVU_ICON_FONT)));
    auto* map = pango_cairo_font_map_get_default();
    // Pango's font map caches what Fontconfig told it earlier, so it must be told of the change or
    // it may not find the new font.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    auto context = gtk::Ref<PangoContext>::adopt(pango_font_map_create_context(map));
    auto* description = pango_font_description_from_string("lucide 16");
    pango_context_set_font_description(context.get(), description);
    // The context keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(description);
    for (auto name : {"mail", "archive", "inbox", "search"}) {
      auto point = ui::icon_codepoint(name);
      ASSERT_TRUE(point) << name;
      // One character and a terminating zero; the conversion is told to read one, and the result
      // is a new string that is freed once the layout has taken its text.
      gunichar text[] = {*point, 0};
      char* utf8 = g_ucs4_to_utf8(text, 1, nullptr, nullptr, nullptr);
      auto layout = gtk::Ref<PangoLayout>::adopt(pango_layout_new(context.get()));
      pango_layout_set_text(layout.get(), utf8, -1);
      g_free(utf8);
      // An unknown glyph would be drawn as a placeholder box, which also has a width, so the width
      // check below is not enough alone.
      EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout.get()), 0) << name;
      int width = 0;
      pango_layout_get_pixel_size(layout.get(), &width, nullptr);
      EXPECT_GT(width, 0) << name;
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
