#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/tests/support/temp_dir.hpp"
#include "src/theme/theme.hpp"

// The theme's fonts as the toolkit finds them: through a font configuration that holds only them.
namespace zarno::theme {
namespace {

struct Fonts {
  explicit Fonts(bool variable) : config(FcConfigCreate()), map(pango_cairo_font_map_new()) {
    for (const auto& font : zarno().style.fonts) {
      if (!variable && font.file_name.contains("Variable")) continue;
      auto path = (folder / font.file_name).string();
      std::ofstream(path, std::ios::binary)
          .write(font.bytes.data(), static_cast<std::streamsize>(font.bytes.size()));
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    context = pango_font_map_create_context(map);
  }
  ~Fonts() {
    g_object_unref(context);
    g_object_unref(map);
    FcConfigDestroy(config);
  }

  // The file that draws the family at a CSS weight, and the variations that it is drawn with.
  std::pair<std::string, std::string> face(int weight) const {
    auto* description = pango_font_description_from_string("Hanken Grotesk 20px");
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    auto* font = pango_font_map_load_font(map, context, description);
    pango_font_description_free(description);
    EXPECT_NE(font, nullptr);
    if (font == nullptr) return {};
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* file = nullptr;
    FcChar8* variations = nullptr;
    FcPatternGetString(pattern, FC_FILE, 0, &file);
    FcPatternGetString(pattern, FC_FONT_VARIATIONS, 0, &variations);
    std::pair<std::string, std::string> found{
        file == nullptr ? "" : std::filesystem::path(reinterpret_cast<char*>(file)).filename(),
        variations == nullptr ? "" : reinterpret_cast<char*>(variations)};
    g_object_unref(font);
    return found;
  }

  // How wide a line of text is at a CSS weight, in Pango units.
  int width(int weight) const {
    auto* layout = pango_layout_new(context);
    auto* description = pango_font_description_from_string("Hanken Grotesk 40px");
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, "Hamburgefonstiv wrote back", -1);
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
  }

  // Saves a line at each weight around the theme's fractional ones, at twice the size of a role
  // that uses it, when RAVU_TEST_SCREENSHOTS names a folder, for a person to compare.
  void keep_sample(std::string_view name) const {
    const char* kept = std::getenv("RAVU_TEST_SCREENSHOTS");
    if (kept == nullptr) return;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 760, 430);
    auto* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
    auto* layout = pango_layout_new(context);
    double y = 12;
    for (auto [weight, size] : {std::pair{400, 14.5}, std::pair{450, 14.5}, std::pair{500, 14.5},
                                std::pair{700, 30.0}, std::pair{750, 30.0}, std::pair{800, 30.0}}) {
      auto* description = pango_font_description_from_string("Hanken Grotesk");
      pango_font_description_set_absolute_size(description, size * 2 * PANGO_SCALE);
      pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
      pango_layout_set_font_description(layout, description);
      pango_font_description_free(description);
      pango_layout_set_text(layout, std::format("{} Quiet brown letters", weight).c_str(), -1);
      cairo_move_to(cairo, 16, y);
      pango_cairo_show_layout(cairo, layout);
      int height = 0;
      pango_layout_get_pixel_size(layout, nullptr, &height);
      y += height + 8;
    }
    g_object_unref(layout);
    cairo_destroy(cairo);
    cairo_surface_write_to_png(surface, (std::filesystem::path(kept) / name).c_str());
    cairo_surface_destroy(surface);
  }

  platform::TempDir folder;
  FcConfig* config;
  PangoFontMap* map;
  PangoContext* context = nullptr;
};

TEST(FontWeights, TheVariableFaceDrawsTheWeightsBetweenTheStaticOnes) {
  Fonts fonts(true);
  // The font matching keeps weights on a coarser scale than CSS: 450 comes through exactly, 750 as
  // 740. Either lies between two static weights.
  for (auto [weight, drawn] : {std::pair{450, "wght=450"}, std::pair{750, "wght=740"}}) {
    auto [file, variations] = fonts.face(weight);
    EXPECT_TRUE(file.starts_with("HankenGrotesk-Variable-")) << weight << ": " << file;
    EXPECT_EQ(variations, drawn) << weight;
  }
  EXPECT_LT(fonts.width(400), fonts.width(450));
  EXPECT_LT(fonts.width(450), fonts.width(500));
  EXPECT_LT(fonts.width(700), fonts.width(750));
  EXPECT_LT(fonts.width(750), fonts.width(800));
  fonts.keep_sample("font-weights-variable.png");
}

TEST(FontWeights, WithoutTheVariableFaceTheNearestStaticWeightDraws) {
  Fonts fonts(false);
  auto [file, variations] = fonts.face(450);
  EXPECT_TRUE(file == "HankenGrotesk-Regular.ttf" || file == "HankenGrotesk-Medium.ttf") << file;
  EXPECT_TRUE(fonts.width(450) == fonts.width(400) || fonts.width(450) == fonts.width(500));
  fonts.keep_sample("font-weights-static.png");
}

}  // namespace
}  // namespace zarno::theme
