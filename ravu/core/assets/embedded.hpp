#pragma once

#include <span>
#include <string_view>

// The static asset table that the application compiles in and hands to the run routine.
namespace ravu::asset {

// One file of the table: its path (beginning with "/"), its bytes and the MIME type it is served
// with, unchanged. All three are static.
struct EmbeddedAsset {
  std::string_view path;
  std::string_view bytes;
  std::string_view mime_type;
};

}  // namespace ravu::asset

namespace ravu::embedded_assets {

// The first record whose path, without its leading "/", equals the virtual path byte for byte;
// null when none does. Any thread may call it.
const asset::EmbeddedAsset* get_asset(std::span<const asset::EmbeddedAsset> table,
                                      std::string_view virtual_path);

}  // namespace ravu::embedded_assets
