#include "ravu/native/linux/kinds/image.hpp"

#include <chrono>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/kinds/picture_read.hpp"
#include "ravu/native/linux/kinds/svg_picture.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

constexpr const char* kDesign =
    R"({"op":"design","mode":"native","metrics":{"values":{"image.small":40,"image.large":200,"gap.control":8}}})";

constexpr const char* kHugeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000" height="500000"><rect width="1000000" height="500000" fill="#3b6fd8"/></svg>)";
constexpr const char* kSmallSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="28" fill="#d8703b"/></svg>)";

TEST(Pictures, AspectTextsAndSvgPaths) {
  EXPECT_EQ(kinds::aspect_of("square"), 1);
  EXPECT_NEAR(kinds::aspect_of("16:9"), 16.0 / 9.0, 1e-9);
  for (auto text : {"4:0", "1.5", "", "a:b", "-1:2"}) EXPECT_EQ(kinds::aspect_of(text), 0) << text;
  EXPECT_TRUE(kinds::is_svg_path("a.SVG"));
  EXPECT_TRUE(kinds::is_svg_path("a.svg"));
  EXPECT_FALSE(kinds::is_svg_path("a.Svg"));
}

// Hostile files in the folder: "bomb.png" announces 100000 by 100000 pixels, "truncated.png"
// ends half-way, "huge.svg" asks for a million pixels' width, and "laughs.svg" expands nine
// levels of ten entity references each, a billion words.
void write_hostile_files(const platform::TempDir& folder) {
  write_file(folder / "bomb.png", bomb(100000));
  auto whole = png(64, 64, 0x3b6fd8ff);
  write_file(folder / "truncated.png", std::string_view(whole).substr(0, whole.size() / 2));
  write_file(folder / "huge.svg", kHugeSvg);
  std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "lollollollollol">)";
  for (char level = 'b'; level <= 'j'; ++level) {
    std::string refs;
    for (int i = 0; i < 10; ++i) refs += std::format("&{};", static_cast<char>(level - 1));
    laughs += std::format(R"(<!ENTITY {} "{}">)", level, refs);
  }
  laughs +=
      R"(]><svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><text>&j;</text></svg>)";
  write_file(folder / "laughs.svg", laughs);
}

TEST(Pictures, HostileFilesFailQuicklyAndHugeDrawingsAreScaledDown) {
  platform::TempDir folder;
  write_hostile_files(folder);
  write_file(folder / "not-a-picture.png", "hello");
  auto started = std::chrono::steady_clock::now();
  auto bombed = kinds::read_picture(folder / "bomb.png");
  ASSERT_FALSE(bombed);
  EXPECT_EQ(bombed.error().text(), "a picture of 100000 by 100000 pixels is too large");
  EXPECT_FALSE(kinds::read_picture(folder / "truncated.png"));
  EXPECT_FALSE(kinds::read_picture(folder / "laughs.svg"));
  EXPECT_FALSE(kinds::read_picture(folder / "not-a-picture.png"));
  EXPECT_FALSE(kinds::read_picture(folder / "missing.png"));
  EXPECT_FALSE(kinds::read_picture(folder.path()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  auto huge = kinds::read_picture(folder / "huge.svg");
  ASSERT_TRUE(huge) << huge.error().text();
  EXPECT_EQ(gdk_texture_get_width(huge->get()), 2048);
  EXPECT_EQ(gdk_texture_get_height(huge->get()), 1024);
  write_file(folder / "large.png", std::string(80, 'x'));
  EXPECT_FALSE(kinds::read_picture(folder / "large.png", {.max_file_bytes = 64}));
}

// The width of the texture that the paintable draws at width by height.
int drawn_width(GdkPaintable* paintable, double width, double height) {
  auto* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width, height);
  auto* node = gtk_snapshot_free_to_node(snapshot);
  if (node == nullptr) return 0;
  int drawn = gsk_render_node_get_node_type(node) == GSK_TEXTURE_NODE
                  ? gdk_texture_get_width(gsk_texture_node_get_texture(node))
                  : 0;
  gsk_render_node_unref(node);
  return drawn;
}

TEST(Pictures, ADrawingIsRenderedSharpForEachScaleAndSizeAndKeepsItsRenders) {
  platform::TempDir folder;
  write_file(folder / "mark.svg", kSmallSvg);
  write_file(folder / "dot.png", png(4, 4, 0x3b6fd8ff));
  run_application([&] {
    WindowDriver driver;
    auto read = kinds::read_picture(folder / "mark.svg");
    ASSERT_TRUE(read) << read.error().text();
    auto document = kinds::svg_document_of(read->get());
    ASSERT_TRUE(document);
    auto raster = kinds::read_picture(folder / "dot.png");
    ASSERT_TRUE(raster);
    EXPECT_FALSE(kinds::svg_document_of(raster->get()));
    auto picture = kinds::svg_picture_new(read->get(), document);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(picture.get()), 64);
    // At its own size and scale 1 the texture read is drawn, and nothing is rendered.
    EXPECT_EQ(drawn_width(picture.get(), 64, 64), 64);
    // On a screen of scale 2 the texture read stands in until the sharp render is there.
    kinds::svg_picture_set_scale(picture.get(), 2);
    EXPECT_EQ(drawn_width(picture.get(), 64, 64), 64);
    ASSERT_TRUE(driver.wait_for([&] { return kinds::svg_picture_renders(picture.get()) == 1; }));
    EXPECT_EQ(drawn_width(picture.get(), 64, 64), 128);
    // A larger box renders for its own size rather than stretching the small texture.
    kinds::svg_picture_set_scale(picture.get(), 1);
    EXPECT_EQ(drawn_width(picture.get(), 64, 64), 64);
    drawn_width(picture.get(), 200, 200);
    ASSERT_TRUE(driver.wait_for([&] { return kinds::svg_picture_renders(picture.get()) == 2; }));
    EXPECT_EQ(drawn_width(picture.get(), 200, 200), 200);
    // Back on the screen of scale 2, the kept render is drawn at once and not made again.
    kinds::svg_picture_set_scale(picture.get(), 2);
    EXPECT_EQ(drawn_width(picture.get(), 64, 64), 128);
    driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(kinds::svg_picture_renders(picture.get()), 2);
    // A box resized step by step renders the first size and then only the last one asked for.
    for (int side : {300, 310, 320, 330}) drawn_width(picture.get(), side, side);
    ASSERT_TRUE(driver.wait_for([&] { return drawn_width(picture.get(), 330, 330) == 660; }));
    EXPECT_EQ(kinds::svg_picture_renders(picture.get()), 4);
  });
}

bool read_shown(WindowDriver& driver, std::string_view ref) {
  auto* frame = driver.find(ref)->inner.get();
  return gtk_widget_has_css_class(gtk_widget_get_first_child(frame), "ravu-image-read");
}

bool failed(WindowDriver& driver, std::string_view ref) {
  return gtk_widget_has_css_class(driver.find(ref)->inner.get(), "ravu-image-failed");
}

std::string image(int node, std::string_view props, std::string_view ref, int index) {
  return create_op(node, 1, "image", props, std::format(R"("id":"{}")", ref), index);
}

TEST(Image, ASourceThatFailsGivesWayToTheFallbackThenToAPlaceholder) {
  platform::TempDir folder;
  write_file(folder / "good.png", png(32, 16, 0x3b6fd8ff));
  write_file(folder / "bomb.png", bomb(60000));
  auto good = (folder / "good.png").string();
  auto bombed = (folder / "bomb.png").string();
  run_application([&] {
    kinds::forget_kept_pictures();
    WindowDriver driver(480, 900);
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(1, 0, "column", "{}"),
         image(2, std::format(R"({{"source":{},"label":"Chart"}})", nodes::quoted_json(good)),
               "good", 0),
         image(
             3,
             std::format(R"({{"source":"/no/such.png","fallback":{}}})", nodes::quoted_json(good)),
             "fallback", 1),
         image(4,
               std::format(R"({{"source":{},"fallback":"/no/such.png"}})",
                           nodes::quoted_json(bombed)),
               "bomb", 2),
         image(5,
               std::format(R"({{"source":{},"size":"small","aspect":"16:9"}})",
                           nodes::quoted_json(good)),
               "thumb", 3)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] {
      return read_shown(driver, "good") && read_shown(driver, "fallback") && failed(driver, "bomb");
    }));
    EXPECT_FALSE(failed(driver, "good"));
    auto* bomb_frame = driver.find("bomb")->inner.get();
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(bomb_frame) == 48; }));
    auto* thumb = driver.find("thumb")->inner.get();
    EXPECT_TRUE(gtk_widget_has_css_class(thumb, "square"));
    EXPECT_TRUE(gtk_widget_has_css_class(thumb, "ravu-thumbnail"));
    // The picture takes a square of the fixed side, whatever room the frame is given.
    auto* thumb_picture = gtk_widget_get_first_child(thumb);
    EXPECT_EQ(gtk_widget_get_width(thumb_picture), 40);
    EXPECT_EQ(gtk_widget_get_height(thumb_picture), 40);
    // The natural height follows the picture's proportions at the width given.
    auto* frame = driver.find("good")->inner.get();
    EXPECT_EQ(gtk_widget_get_height(frame), gtk_widget_get_width(frame) / 2);
    EXPECT_EQ(kinds::kept_pictures().count, 1u);
    // The program still answers after the hostile file.
    driver.apply(R"([{"op":"set","node":4,"props":{"source":""}}])");
    EXPECT_TRUE(driver.wait_for([&] { return !failed(driver, "bomb"); }));
  });
}

// Each hostile file gives a placeholder, a drawing of absurd size is shown scaled down, and the
// window goes on answering meanwhile; a drawing in a box larger than itself is rendered for it.
TEST(Image, HostilePicturesShowAPlaceholderAndNeverHoldTheWindow) {
  platform::TempDir folder;
  write_hostile_files(folder);
  write_file(folder / "mark.svg", kSmallSvg);
  auto quoted = [&](const char* name) { return nodes::quoted_json((folder / name).string()); };
  run_application([&] {
    kinds::forget_kept_pictures();
    WindowDriver driver(480, 900);
    driver.apply(ops_of(
        {kDesign, kRootOp, create_op(1, 0, "column", "{}"),
         image(2, std::format(R"({{"source":{}}})", quoted("bomb.png")), "bomb", 0),
         image(3, std::format(R"({{"source":{}}})", quoted("truncated.png")), "truncated", 1),
         image(4, std::format(R"({{"source":{}}})", quoted("laughs.svg")), "laughs", 2),
         image(5, std::format(R"({{"source":{},"aspect":"2:1"}})", quoted("huge.svg")), "huge", 3),
         image(6, std::format(R"({{"source":{},"size":"large"}})", quoted("mark.svg")), "mark",
               4)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] {
      return failed(driver, "bomb") && failed(driver, "truncated") && failed(driver, "laughs") &&
             read_shown(driver, "huge") && read_shown(driver, "mark");
    }));
    EXPECT_FALSE(failed(driver, "huge"));
    auto* huge = gtk_picture_get_paintable(
        GTK_PICTURE(gtk_widget_get_first_child(driver.find("huge")->inner.get())));
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(huge), 2048);
    // The small drawing in its 200-pixel box is rendered again at that size.
    auto* mark = gtk_picture_get_paintable(
        GTK_PICTURE(gtk_widget_get_first_child(driver.find("mark")->inner.get())));
    ASSERT_TRUE(kinds::is_svg_picture(mark));
    EXPECT_TRUE(driver.wait_for([&] { return kinds::svg_picture_renders(mark) >= 1; }));
    // The kept drawings count their documents as well as their textures.
    EXPECT_EQ(kinds::kept_pictures().bytes, 2048u * 1024 * 4 + std::string_view(kHugeSvg).size() +
                                                64u * 64 * 4 + std::string_view(kSmallSvg).size());
    // The window still takes changes.
    driver.apply(R"([{"op":"set","node":2,"props":{"source":""}}])");
    EXPECT_TRUE(driver.wait_for([&] { return !failed(driver, "bomb"); }));
  });
}

TEST(Image, AFileReplacedOnDiskIsReadAgainAndTheCacheKeepsAtMostSixteenMebibytes) {
  platform::TempDir folder;
  // 1024 by 1024 pixels cost 4 MiB each: four fill the cache exactly, a fifth evicts the first.
  for (int i = 0; i < 5; ++i)
    write_file(folder / std::format("{}.png", i), png(1024, 1024, 0x101010ff * (i + 1)));
  run_application([&] {
    kinds::forget_kept_pictures();
    WindowDriver driver;
    std::vector<std::string> ops{kDesign, kRootOp, create_op(1, 0, "column", "{}")};
    for (int i = 0; i < 4; ++i) {
      ops.push_back(
          image(2 + i,
                std::format(R"({{"source":{},"size":"small"}})",
                            nodes::quoted_json((folder / std::format("{}.png", i)).string())),
                std::format("p{}", i), i));
    }
    auto list = std::string("[");
    for (const auto& op : ops) list += (list.size() > 1 ? "," : "") + op;
    driver.apply(list + "]");
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return kinds::kept_pictures().count == 4; }));
    EXPECT_EQ(kinds::kept_pictures().bytes, 16u << 20);
    driver.apply(std::format(R"([{{"op":"set","node":2,"props":{{"source":{},"size":"small"}}}}])",
                             nodes::quoted_json((folder / "4.png").string())));
    ASSERT_TRUE(driver.wait_for([&] { return read_shown(driver, "p0"); }));
    ASSERT_TRUE(driver.wait_for([&] { return kinds::kept_pictures().count == 4; }));
    EXPECT_EQ(kinds::kept_pictures().bytes, 16u << 20);

    // A new file under a kept path is read again, not taken from the cache.
    auto path = (folder / "1.png").string();
    write_file(path, png(8, 8, 0xff0000ff));
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    driver.apply(R"([{"op":"set","node":3,"props":{"source":"","size":"small"}}])");
    driver.apply(std::format(R"([{{"op":"set","node":3,"props":{{"source":{}}}}}])",
                             nodes::quoted_json(path)));
    auto* picture = GTK_PICTURE(gtk_widget_get_first_child(driver.find("p1")->inner.get()));
    ASSERT_TRUE(driver.wait_for([&] {
      auto* shown = gtk_picture_get_paintable(picture);
      return shown != nullptr && gdk_paintable_get_intrinsic_width(shown) == 8;
    }));
  });
}

TEST(Image, ALazyPictureLoadsNearTheViewAndLetsGoFarFromIt) {
  platform::TempDir folder;
  write_file(folder / "square.png", png(16, 16, 0x3b6fd8ff));
  auto path = nodes::quoted_json((folder / "square.png").string());
  run_application([&] {
    kinds::forget_kept_pictures();
    WindowDriver driver(400, 300);
    std::string ops = std::format("[{},{},{}", kDesign, kRootOp,
                                  create_op(1, 0, "scroll", R"({"grow":true})", R"("id":"feed")"));
    // Square pictures, each as tall as the view is wide: the fourth lies more than two views
    // below the first.
    for (int i = 0; i < 4; ++i) {
      ops += "," + create_op(2 + i, 1, "image",
                             std::format(R"({{"source":{},"aspect":"square"}})", path),
                             std::format(R"("id":"p{}")", i), i);
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return read_shown(driver, "p0"); }));
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(read_shown(driver, "p3"));
    auto* scroller = GTK_SCROLLED_WINDOW(driver.find("feed")->inner.get());
    auto* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    EXPECT_TRUE(driver.wait_for([&] { return read_shown(driver, "p3"); }));
    EXPECT_TRUE(driver.wait_for([&] { return !read_shown(driver, "p0"); }));
    gtk_adjustment_set_value(adjustment, 0);
    EXPECT_TRUE(
        driver.wait_for([&] { return read_shown(driver, "p0") && !read_shown(driver, "p3"); }));
    // The frames keep their size while their pictures come and go.
    EXPECT_EQ(gtk_widget_get_height(driver.find("p3")->inner.get()),
              gtk_widget_get_width(driver.find("p3")->inner.get()));
  });
}

// Pictures in both looks: a photo-like raster, a drawing, a round one, thumbnails and the
// placeholder of a file that could not be shown.
TEST(Gallery, PicturesDrawInLightAndDark) {
  platform::TempDir folder;
  write_file(folder / "wide.png", png(320, 120, 0x3b6fd8ff));
  write_file(folder / "mark.svg", kSmallSvg);
  write_file(folder / "truncated.png", png(64, 64, 0x20a060ff).substr(0, 60));
  auto quoted = [&](const char* name) { return nodes::quoted_json((folder / name).string()); };
  auto ops = ops_of(
      {kDesign, kRootOp, create_op(1, 0, "column", R"({"gap":"control"})"),
       image(2, std::format(R"({{"source":{},"label":"Banner"}})", quoted("wide.png")), "banner",
             0),
       create_op(10, 1, "row", R"({"gap":"control"})", "", 1),
       create_op(3, 10, "image",
                 std::format(R"({{"source":{},"size":"small"}})", quoted("mark.svg")), "", 0),
       create_op(4, 10, "image",
                 std::format(R"({{"source":{},"size":"small","shape":"circle","fit":"cover"}})",
                             quoted("wide.png")),
                 "", 1),
       create_op(5, 10, "image",
                 std::format(R"({{"source":{},"size":"small"}})", quoted("truncated.png")),
                 R"("id":"broken")", 2),
       image(6, std::format(R"({{"source":{}}})", quoted("truncated.png")), "broken-wide", 2),
       // The 64-pixel drawing at 200 pixels, rendered for that size.
       create_op(7, 10, "image",
                 std::format(R"({{"source":{},"size":"large"}})", quoted("mark.svg")), "", 3)});
  run_application([&] {
    expect_light_and_dark("pictures", 420, 360, ops, [](WindowDriver& driver) {
      return driver.wait_for(
          [&] { return failed(driver, "broken") && failed(driver, "broken-wide"); });
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
