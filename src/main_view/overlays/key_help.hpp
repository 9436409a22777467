#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The key-help dialog's table: which keys the main window answers, how their caps are drawn and
// how the rows are laid out in two columns. Pure data and functions, callable from any thread.
namespace zarno::main_view::dialogs {

// One row of the key-help table: the keys as one text (alternatives apart by two spaces, the keys
// of one alternative by one) and what they do.
struct KeyBinding {
  std::string keys;
  std::string_view what;
  // Shown to a member who may only read mail.
  bool for_readers = false;

  bool operator==(const KeyBinding&) const = default;
};

// One key cap of a row: a key's text, or the separator "·" between two alternatives.
struct KeyCap {
  std::string key;
  bool alternative = false;

  bool operator==(const KeyCap&) const = default;
};

// The whole table, in the order the dialog lists it, with the primary modifier written "Ctrl+".
std::vector<KeyBinding> bindings();

// The rows a member sees: every row when they may change mail, else only the rows for readers.
std::vector<KeyBinding> shown_bindings(bool can_write);

// The caps of a keys text: its alternatives split at two spaces with a separator cap between
// them, each alternative split at single spaces into key caps (empty pieces kept).
std::vector<KeyCap> caps(std::string_view keys);

// The order in which `rows` rows fill a grid across two columns so that it reads down the first
// column and then down the second: the positions of the rows, the first column taking the odd
// row.
std::vector<std::size_t> down_then_across(std::size_t rows);

}  // namespace zarno::main_view::dialogs
