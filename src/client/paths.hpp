#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"

// The texts and small list steps from which the API client builds its requests. Pure; any thread.
namespace zarno::client {

// The text for one path segment or query value: letters, digits and ! ' ( ) * - . _ ~ stay, every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// The path narrowed by the words, trimmed of white space: "filter=" and the encoded words after
// "?", or "&" when the path has a query already; the path unchanged when no word is left.
std::string filtered(std::string_view path, std::string_view words);

// The path with the paging query of one window of rows appended: "offset=" and "&limit=".
std::string paged(std::string_view path, std::uint64_t offset, std::uint64_t limit);

// The base address without its trailing "/", followed by the path.
std::string joined(std::string_view base, std::string_view path);

// Whether a paged read goes on after a page of `count` rows, with `offset` already moved past
// it: with `by_total` while the page had a total above the offset, otherwise while the page
// was full.
bool more_pages(bool by_total, std::optional<std::int64_t> total, std::uint64_t offset,
                std::size_t count, std::uint64_t limit);

// What tells a row of a list from the others: a conversation's message id; a file's message id
// and part.
inline std::string row_key(const model::ViewMessage& row) { return row.message_id; }
inline std::string row_key(const model::FileRow& row) { return row.message_id + "#" + row.part_id; }

// Takes out of a page the rows an earlier page of the same list brought, noting the others in
// `seen`: an order that changes while the pages are read (unread first, as a row is read) moves
// a row across the edge of a page, and a list holds each row once.
template <class Row>
void drop_seen(std::set<std::string>& seen, std::vector<Row>& page) {
  std::erase_if(page, [&](const Row& row) { return !seen.insert(row_key(row)).second; });
}

// Appends a page's rows to the rows read so far, made empty on the first page; says how many.
template <class Row>
std::size_t append_rows(std::optional<std::vector<Row>>& rows, std::vector<Row> page) {
  if (!rows) rows.emplace();
  const auto count = page.size();
  rows->insert(rows->end(), std::make_move_iterator(page.begin()),
               std::make_move_iterator(page.end()));
  return count;
}

}  // namespace zarno::client
