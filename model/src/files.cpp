/*
 * Builds the SQL text and bound values that list attachments by page or count them; nothing here
 * runs a query. The page and the filtered count wrap the same FROM and WHERE text, so they agree
 * on which rows belong. The search text is bound first as ?1, and each plain ? takes the next
 * number, so values must be appended in the order their marks appear.
 */
#include "model/src/files.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

namespace {

// These names are repeated in the error text of files_kind and the results of files_kind_sql, so a
// change must reach all three.
constexpr std::array<std::string_view, 4> kKinds{"document", "image", "archive", "other"};

constexpr std::array<std::string_view, 6> kArchiveTypes{"zip",  "tar", "gzip",
                                                        "x-7z", "rar", "compressed"};
constexpr std::array<std::string_view, 5> kArchiveExtensions{"zip", "tgz", "gz", "7z", "rar"};
constexpr std::array<std::string_view, 10> kDocumentTypes{
    "pdf",    "text",           "document", "sheet", "presentation",
    "msword", "officedocument", "csv",      "json",  "markdown"};
constexpr std::array<std::string_view, 10> kDocumentExtensions{
    "pdf", "md", "txt", "csv", "doc", "docx", "xls", "xlsx", "ppt", "pptx"};

// The tests of one kind: a content type that contains one of the words, or one of the extensions.
std::string kind_test(std::span<const std::string_view> types,
                      std::span<const std::string_view> extensions) {
  // For 'a.tar.gz' the dotless name is 'atargz', the right trim leaves 'a.tar.', and 'gz' remains.
  // A name without a dot trims to nothing, and SQLite's replace with an empty pattern returns it
  // whole, so a file named 'zip' passes as that extension.
  constexpr std::string_view kName = "lower(COALESCE(a.filename, ''))";
  // Dropping the dots leaves the name's other characters; trimming those from the right leaves
  // the name up to its last dot, and cutting that off leaves the extension.
  const std::string extension =
      std::format("replace({0}, rtrim({0}, replace({0}, '.', '')), '')", kName);
  std::string out;
  // Words are quoted without escaping and compared with lowered text, so the lists must stay lower
  // case and free of single quotes.
  for (std::string_view word : types) {
    out += std::format("instr(lower(a.content_type), '{}') > 0 OR ", word);
  }
  out += extension + " IN (";
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    out += std::format("{}'{}'", i == 0 ? "" : ", ", extensions[i]);
  }
  return out + ")";
}

std::string search_text(std::string_view text) { return std::string(platform::text::trim(text)); }

}  // namespace

Result<std::optional<std::string>> files_kind(std::optional<std::string_view> kind) {
  if (!kind) return std::nullopt;
  if (!std::ranges::contains(kKinds, *kind)) {
    return fail("kind must be one of document, image, archive, other");
  }
  return std::string(*kind);
}

// The first match wins: 'text/plain' named 'a.zip' is an archive, because that test precedes the
// document one.
std::string files_kind_sql() {
  return std::format(
      "CASE WHEN lower(a.content_type) GLOB 'image/*' THEN 'image'\n"
      "WHEN {} THEN 'archive'\n"
      "WHEN {} THEN 'document'\n"
      "ELSE 'other' END",
      kind_test(kArchiveTypes, kArchiveExtensions), kind_test(kDocumentTypes, kDocumentExtensions));
}

SqlQuery files_source(std::string_view text, const std::optional<std::string>& kind) {
  SqlQuery out{
      "view_members v JOIN attachments a ON a.message_id = v.message_id\n"
      "JOIN messages m ON m.message_id = v.message_id\n"
      "WHERE v.view = 'files'\n"
      "AND NOT (a.disposition = 'inline' AND a.content_id IS NOT NULL)\n"
      "AND (?1 = ''\n"
      "OR instr(lower(COALESCE(a.filename, '')), lower(?1)) > 0\n"
      "OR instr(lower(COALESCE(m.from_addr, '')), lower(?1)) > 0\n"
      "OR instr(lower(COALESCE(m.from_name, '')), lower(?1)) > 0\n"
      "OR instr(lower(COALESCE(m.subject, '')), lower(?1)) > 0\n"
      "OR instr(lower(m.account), lower(?1)) > 0\n"
      "OR instr(lower(a.content_type), lower(?1)) > 0)",
      {search_text(text)}};
  // The search alternatives are parenthesised, so this AND narrows all of them.
  if (kind) {
    out.sql += " AND " + files_kind_sql() + " = ?";
    out.params.push_back(*kind);
  }
  return out;
}

SqlQuery files_window(std::string_view text, const std::optional<std::string>& kind,
                      std::uint32_t offset, std::uint32_t limit) {
  SqlQuery source = files_source(text, kind);
  source.sql = std::format(
      "SELECT a.message_id, a.part_id, a.filename, a.content_type, a.size,\n"
      "m.from_addr, m.from_name, m.subject, m.date, m.account, {} AS kind\n"
      "FROM {}\n"
      "ORDER BY v.date IS NULL, v.date DESC, v.message_id,\n"
      "CAST(a.part_id AS INTEGER) LIMIT ? OFFSET ?",
      files_kind_sql(), source.sql);
  // Limit precedes offset, as in the text: ?3 and ?4 with a kind, ?2 and ?3 without.
  source.params.push_back(std::to_string(limit));
  source.params.push_back(std::to_string(offset));
  return source;
}

SqlQuery files_count(std::string_view text, const std::optional<std::string>& kind) {
  // Trimming here matches files_source, where blank text also filters nothing.
  if (!kind && platform::text::trim(text).empty()) {
    return {"SELECT attachments AS count FROM view_counts WHERE view = 'files'", {}};
  }
  SqlQuery source = files_source(text, kind);
  source.sql = "SELECT COUNT(*) AS count FROM " + source.sql;
  return source;
}

}  // namespace zarno::model
