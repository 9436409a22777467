/*
 * Searches the table in order, so the first of two equal paths wins; "/index.html" is found as
 * "index.html", but not when asked for with the slash.
 */
#include "ravu/core/assets/embedded.hpp"

namespace ravu::embedded_assets {

const asset::EmbeddedAsset* get_asset(std::span<const asset::EmbeddedAsset> table,
                                      std::string_view virtual_path) {
  for (const auto& record : table) {
    auto path = record.path;
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path == virtual_path) return &record;
  }
  return nullptr;
}

}  // namespace ravu::embedded_assets
