/*
 * Checks that avatars show a readable picture and fall back to their initials when the file is
 * broken or the picture has been taken away. Each test writes its files to a temporary folder,
 * creates avatars that point at them and waits until no face is still reading. The outcome is then
 * read from the widget: the "image" class marks a shown picture, and the first child is what
 * stands in its place otherwise. Reading goes on after an operation has been applied, so a check
 * made before the wait would see an unfinished state.
 */
#include <algorithm>
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/kinds/avatar.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The faces below ask for the size "large", which is 40 here; the stripe test depends on that
// being far more than the drawing's own 4 pixels.
constexpr const char* kDesign =
    R"({"op":"design","mode":"native","metrics":{"values":{"avatar.medium":32,"avatar.large":40,"gap.control":8}}})";

// An avatar in the row of node 1 with the picture file, the initials and a name to find it by.
std::string face(int node, const std::filesystem::path& picture, std::string_view initials,
                 std::string_view ref, int index) {
  // The path is quoted as JSON, so special characters in the folder's name are escaped. The
  // initials and the name are inserted as they are and must not need escaping.
  return create_op(node, 1, "avatar",
                   std::format(R"({{"image":{},"initials":"{}","size":"large"}})",
                               nodes::quoted_json(picture.string()), initials),
                   std::format(R"("id":"{}")", ref), index);
}

GtkWidget* face_of(WindowDriver& driver, std::string_view ref) {
  return driver.find(ref)->inner.get();
}

// Settled means only that no read is under way; a failed read counts too, so callers still check
// what the face shows. Every name must belong to an existing avatar, since the lookup's result is
// used without a null check.
bool settled(WindowDriver& driver, std::initializer_list<std::string_view> refs) {
  for (auto ref : refs) {
    if (kinds::avatar_face_reading(face_of(driver, ref))) return false;
  }
  return true;
}

// Both signs must agree, so a face that dropped its picture but left its initials hidden does not
// pass.
bool shows_initials(GtkWidget* face) {
  return !gtk_widget_has_css_class(face, "image") &&
         gtk_widget_get_visible(gtk_widget_get_first_child(face));
}

TEST(AvatarPicture, HostileFacesKeepTheirInitialsAndAGoodOneShowsItsPicture) {
  platform::TempDir folder;
  write_file(folder / "good.png", png(48, 32, 0x3b6fd8ff));
  write_file(folder / "bomb.png", bomb(100000));
  auto whole = png(64, 64, 0x20a060ff);
  // Half of a valid file begins like a good picture and then breaks off, so the failure comes
  // while it is being read and not from a missing file.
  write_file(folder / "truncated.png", std::string_view(whole).substr(0, whole.size() / 2));
  run_application([&] {
    WindowDriver driver;
    driver.apply(ops_of({kDesign, kRootOp, create_op(1, 0, "row", R"({"gap":"control"})"),
                         face(2, folder / "good.png", "GD", "good", 0),
                         face(3, folder / "bomb.png", "BM", "bomb", 1),
                         face(4, folder / "truncated.png", "TR", "truncated", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return settled(driver, {"good", "bomb", "truncated"}); }));
    auto* good = face_of(driver, "good");
    EXPECT_TRUE(gtk_widget_has_css_class(good, "image"));
    EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_first_child(good)));
    EXPECT_TRUE(shows_initials(face_of(driver, "bomb")));
    EXPECT_TRUE(shows_initials(face_of(driver, "truncated")));

    // A picture taken away while it is being read never shows late.
    write_file(folder / "late.png", png(40, 40, 0xd8703bff));
    driver.apply(std::format(R"([{{"op":"set","node":3,"props":{{"image":{},"initials":"BM"}}}}])",
                             nodes::quoted_json((folder / "late.png").string())));
    // This is checked straight after the operation, with no wait between, to prove that the read
    // has started and is unfinished when the next operation takes the picture away.
    EXPECT_TRUE(kinds::avatar_face_reading(face_of(driver, "bomb")));
    driver.apply(R"([{"op":"set","node":3,"props":{"image":"","initials":"BM"}}])");
    // The good face now reads the same late file. Waiting for it gives that file time to be read,
    // so a late result for the other face would have had a chance to appear.
    driver.apply(std::format(R"([{{"op":"set","node":2,"props":{{"image":{},"initials":"GD"}}}}])",
                             nodes::quoted_json((folder / "late.png").string())));
    ASSERT_TRUE(driver.wait_for([&] { return settled(driver, {"good", "bomb"}); }));
    EXPECT_TRUE(gtk_widget_has_css_class(good, "image"));
    EXPECT_TRUE(shows_initials(face_of(driver, "bomb")));
  });
}

// An SVG face is rendered for the size it is drawn at, not enlarged from the document's own small
// size: a stripe that covers half of two of its four pixels is solid black on a large face.
TEST(AvatarPicture, AnSvgFaceIsRenderedAtTheSizeItIsDrawn) {
  platform::TempDir folder;
  write_file(
      folder / "stripe.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
      R"(<rect width="4" height="4" fill="#fff"/><rect x="1.5" width="1" height="4"/></svg>)");
  run_application([&] {
    WindowDriver driver;
    driver.apply(ops_of({kDesign, kRootOp, create_op(1, 0, "row", R"({"gap":"control"})"),
                         face(2, folder / "stripe.svg", "ST", "stripe", 0)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return settled(driver, {"stripe"}); }));
    auto* stripe = face_of(driver, "stripe");
    ASSERT_TRUE(gtk_widget_has_css_class(stripe, "image"));
    // Scans the middle line of the face for its lowest value. The stripe runs from 1.5 to 2.5 of
    // 4, so on a face 40 wide it covers 15 to 25 and has fully black pixels. Enlarged from 4
    // pixels, it would be two half-covered grey columns and stay well above 0.02.
    auto darkest = [&] {
      auto pixels = drawn_pixels(stripe);
      double least = 1;
      for (int x = 0; x < gtk_widget_get_width(stripe); ++x)
        least = std::min(least, pixels.at(x, gtk_widget_get_height(stripe) / 2));
      return least;
    };
    // Each try draws the face anew, as the class can be set before the picture is painted. The
    // value after the arrows is worked out only on failure.
    EXPECT_TRUE(driver.wait_for([&] { return darkest() < 0.02; })) << darkest();
  });
}

// Faces in both looks: a picture, the initials of a decompression bomb and of a truncated file,
// the default glyph, and a drawing.
TEST(Gallery, AvatarFacesOfGoodAndHostilePicturesDrawInLightAndDark) {
  platform::TempDir folder;
  write_file(folder / "good.png", png(48, 32, 0x3b6fd8ff));
  write_file(folder / "bomb.png", bomb(60000));
  // A PNG's signature and header chunk take 33 bytes, so 60 bytes still announce a picture of 64
  // by 64 while the data after them is cut off.
  write_file(folder / "truncated.png", png(64, 64, 0x20a060ff).substr(0, 60));
  auto ops = ops_of({kDesign, kRootOp, create_op(1, 0, "row", R"({"gap":"control"})"),
                     face(2, folder / "good.png", "GD", "good", 0),
                     face(3, folder / "bomb.png", "BM", "bomb", 1),
                     face(4, folder / "truncated.png", "TR", "truncated", 2),
                     create_op(5, 1, "avatar", R"({"size":"large"})", "", 3),
                     face(6, folder / "ring.svg", "RG", "drawing", 4)});
  // The operations above hold only the path of this file, so it may be written after them, as long
  // as it exists before they are applied.
  write_file(
      folder / "ring.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
      R"(<rect width="8" height="8" fill="#e8b04a"/>)"
      R"(<circle cx="4" cy="4" r="2.5" fill="none" stroke="#3b2a10" stroke-width="0.5"/></svg>)");
  run_application([&] {
    expect_light_and_dark("avatar-pictures", 290, 80, ops, [](WindowDriver& driver) {
      return driver.wait_for([&] {
        // The avatar without a picture has no name and nothing to read, so it is not waited for.
        // The class is checked once, after the wait, so that the gallery is not drawn with the
        // good face still showing initials.
        return settled(driver, {"good", "bomb", "truncated", "drawing"});
      }) && gtk_widget_has_css_class(face_of(driver, "good"), "image");
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
