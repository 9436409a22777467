#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/json/record.hpp"

// What the lists and the reader show of an attached file, and the name it is saved under. Every
// function is pure and may be called from any thread.
namespace zarno::text {

// The kind of an attached file; its word keys the files list's type chips and filter.
enum class FileKind { document, image, archive, other };

constexpr auto json_enumeration(FileKind) {
  return json::enumeration<FileKind>({{FileKind::document, "document"},
                                      {FileKind::image, "image"},
                                      {FileKind::archive, "archive"},
                                      {FileKind::other, "other"}});
}

// The word of a kind: "document", "image", "archive" or "other".
constexpr std::string_view file_kind_word(FileKind kind) { return json::wire(kind); }

// The kind of a file from its content type and, failing that, its extension (the whole name when
// it has no "."): images by type, then archives, then documents, in any letter case.
FileKind file_kind(std::string_view content_type, std::optional<std::string_view> file_name);

// The short badge of a file row: its extension in capitals when it has one of at most four
// characters (UTF-16 units), else "PDF", "IMG" or "FILE" from the content type.
std::string file_badge(std::string_view content_type, std::optional<std::string_view> file_name);

// A name under which an attachment can be written into a folder: no slashes, backslashes or
// control characters (each becomes "_"), no leading dots, and "attachment" when nothing is left.
std::string safe_filename(std::optional<std::string_view> file_name);

// The size of a file as people read it: bytes up to 1023 ("1023 B"), whole kibibytes below one
// mebibyte ("2 KB"), then mebibytes with one decimal ("1.5 MB"), rounding halves away from zero.
// A negative size reads "0 B".
std::string file_size(std::int64_t bytes);

}  // namespace zarno::text
