// Feeds arbitrary text to the view query language in both its forms, and runs every query that
// parses against a real bucket: a query must give rows or a parse error, never an SQL error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <optional>
#include <string_view>

#include "model/src/query.hpp"
#include "server/src/bucket/bucket.hpp"

namespace {

zarno::server::Bucket& bucket() {
  static std::optional<zarno::server::Bucket> opened = [] {
    const auto path =
        std::filesystem::temp_directory_path() / std::format("zarno-query-fuzz-{}.db", ::getpid());
    std::filesystem::remove(path);
    auto result = zarno::server::Bucket::open(path.string(), "fuzz");
    if (!result) std::abort();
    return std::optional<zarno::server::Bucket>(std::move(*result));
  }();
  return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool rule : {false, true}) {
    const auto query = zarno::model::Query::parse_with(text, rule);
    if (!query) continue;
    const auto sql = query->sql();
    const auto counted = bucket().connection().one<std::int64_t>(
        std::format("SELECT count(*) FROM messages m WHERE {}", sql.sql), sql.params);
    if (!counted) __builtin_trap();
  }
  return 0;
}
