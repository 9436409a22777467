/*
 * Turns one fixed table of key texts into the rows and caps of the key-help dialog. The table
 * writes the primary modifier as a placeholder, which is filled in when the rows are copied out;
 * the copy is then thinned for a member who may not write. Cutting a keys text into caps and
 * working out the two-column order are separate steps that a caller applies to the rows it kept.
 */
#include "src/main_view/overlays/key_help.hpp"

#include <algorithm>
#include <format>

namespace zarno::main_view::dialogs {
namespace {

// The label of the platform's primary modifier.
constexpr std::string_view kPrimary = "Ctrl+";

// The texts are views of string literals, so a copied row may go on using `what` as a view.
struct Row {
  std::string_view keys;
  std::string_view what;
  bool for_readers;
};

// "{primary}" stands for the primary modifier's label.
constexpr Row kRows[] = {
    {"/  {primary}F", "search — this list as you type, all mail on ↵", true},
    {"{primary}K", "jump to a view", true},
    {"1–n", "jump to a tile", true},
    {"g s  g d  g f  g e", "Sent · Drafts · Files · Everything", false},
    {"c", "write", false},
    {"s", "Requests", true},
    {"⇧S", "one column · split", true},
    {"↑ ↓  j k", "move the selection — step threads on the open one", true},
    {"↵", "open", true},
    {"o  ⇧S", "files: open with the default app · save a copy", true},
    {"r", "reply", false},
    {"p", "pin · unpin", false},
    {"n", "the private note", false},
    {"⇧N", "rename the open thread", false},
    {"l  ⇧L", "move to later — now · until a time", false},
    {"d  ⌫", "trash", false},
    {",", "settings", true},
    {"a  d", "requests: approve · decline", false},
    {"u", "declined: back to Requests", false},
    {"⇧1–n", "requests: approve to a view", false},
    {"{primary}A", "select every row in the list", false},
    {"{primary}↵", "send, while writing", false},
    {"?", "this list", true},
    {"esc", "clear the selection, close, or leave a search", true},
};

// Replaces the first mark only: "/  {primary}F" becomes "/  Ctrl+F". A text without the mark is
// copied unchanged.
std::string with_primary(std::string_view keys) {
  constexpr std::string_view kMark = "{primary}";
  const auto at = keys.find(kMark);
  if (at == std::string_view::npos) return std::string(keys);
  return std::format("{}{}{}", keys.substr(0, at), kPrimary, keys.substr(at + kMark.size()));
}

// Calls `each` with the pieces of `text` between the occurrences of `separator`, empty ones too.
template <typename Each>
void split(std::string_view text, std::string_view separator, Each each) {
  // The last piece is passed on before the return, since substr(0, npos) takes the whole rest; an
  // empty text thus gives one empty piece. The separator must not be empty, or nothing would ever
  // be cut off and the loop would not end.
  while (true) {
    const auto at = text.find(separator);
    each(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + separator.size());
  }
}

}  // namespace

std::vector<KeyBinding> bindings() {
  std::vector<KeyBinding> rows;
  rows.reserve(std::size(kRows));
  for (const auto& row : kRows) rows.push_back({with_primary(row.keys), row.what, row.for_readers});
  return rows;
}

std::vector<KeyBinding> shown_bindings(bool can_write) {
  auto rows = bindings();
  if (!can_write) std::erase_if(rows, [](const KeyBinding& row) { return !row.for_readers; });
  return rows;
}

std::vector<KeyCap> caps(std::string_view keys) {
  std::vector<KeyCap> result;
  // The two-space split has to come first, as a split at single spaces would turn each gap into an
  // empty cap. "g s  g d" gives g, s, the separator, g, d.
  split(keys, "  ", [&](std::string_view alternative) {
    if (!result.empty()) result.push_back({"·", true});
    split(alternative, " ", [&](std::string_view key) { result.push_back({std::string(key)}); });
  });
  return result;
}

std::vector<std::size_t> down_then_across(std::size_t rows) {
  // The first column takes the odd row: 5 rows give first = 3 and the order 0, 3, 1, 4, 2.
  const auto first = rows - rows / 2;
  std::vector<std::size_t> order;
  order.reserve(rows);
  for (std::size_t i = 0; i < first; ++i) {
    order.push_back(i);
    // With an odd count the last row of the first column has no neighbour.
    if (i < rows / 2) order.push_back(first + i);
  }
  return order;
}

}  // namespace zarno::main_view::dialogs
