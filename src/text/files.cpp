#include "src/text/files.hpp"

#include <algorithm>
#include <format>
#include <span>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::text {
namespace {

constexpr std::string_view kArchiveTypes[] = {"zip", "tar", "gzip", "x-7z", "rar", "compressed"};
constexpr std::string_view kArchiveExtensions[] = {"zip", "tgz", "rar", "gz", "7z"};
constexpr std::string_view kDocumentTypes[] = {"pdf",          "text",    "document",       "sheet",
                                               "presentation", "msword",  "officedocument", "csv",
                                               "json",         "markdown"};
constexpr std::string_view kDocumentExtensions[] = {"pdf", "md",  "txt",  "csv",  "doc",
                                                    "xls", "ppt", "docx", "xlsx", "pptx"};

struct KindSigns {
  FileKind kind;
  // Pieces of a lower-cased content type, and whole lower-cased extensions.
  std::span<const std::string_view> types;
  std::span<const std::string_view> extensions;
};

// Archives come first: their types hold words such as "zip" that no document type does, and a
// type is trusted over the name.
constexpr KindSigns kSigns[] = {
    {FileKind::archive, kArchiveTypes, kArchiveExtensions},
    {FileKind::document, kDocumentTypes, kDocumentExtensions},
};

// What follows the last "." of the name; the whole name when it has none.
std::string_view extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  return dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const auto next = platform::utf8::decode(text);
    units += next.scalar > 0xFFFF ? 2 : 1;
    text.remove_prefix(next.length);
  }
  return units;
}

}  // namespace

FileKind file_kind(std::string_view content_type, std::optional<std::string_view> file_name) {
  const auto type = platform::text::to_lower(content_type);
  const auto ext = file_name ? platform::text::to_lower(extension(*file_name)) : std::string();
  if (type.starts_with("image/")) return FileKind::image;
  for (const auto& signs : kSigns) {
    const bool by_type = std::ranges::any_of(
        signs.types, [&](std::string_view piece) { return type.contains(piece); });
    const bool by_extension = std::ranges::contains(signs.extensions, ext);
    if (by_type || by_extension) return signs.kind;
  }
  return FileKind::other;
}

std::string file_badge(std::string_view content_type, std::optional<std::string_view> file_name) {
  if (file_name && file_name->contains('.')) {
    const auto ext = extension(*file_name);
    if (!ext.empty() && utf16_length(ext) <= 4) return platform::text::to_upper(ext);
  }
  if (content_type == "application/pdf") return "PDF";
  if (content_type.starts_with("image/")) return "IMG";
  return "FILE";
}

std::string safe_filename(std::optional<std::string_view> file_name) {
  std::string name(file_name.value_or(""));
  std::ranges::replace(name, '/', '_');
  std::ranges::replace(name, '\\', '_');
  // Control characters (a line end or an escape in a name) would garble listings and terminals.
  std::ranges::replace_if(
      name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, '_');
  name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
  return name.empty() ? "attachment" : name;
}

std::string file_size(std::int64_t bytes) {
  constexpr std::int64_t kKib = 1024;
  constexpr std::int64_t kMib = kKib * kKib;
  if (bytes < kKib) return std::format("{} B", std::max<std::int64_t>(bytes, 0));
  if (bytes < kMib) return std::format("{} KB", (bytes + kKib / 2) / kKib);
  // Tenths of a mebibyte, split so that the largest sizes cannot overflow.
  const auto tenths = bytes / kMib * 10 + ((bytes % kMib) * 10 + kMib / 2) / kMib;
  return std::format("{}.{} MB", tenths / 10, tenths % 10);
}

}  // namespace zarno::text
