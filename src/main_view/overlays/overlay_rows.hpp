#pragma once

#include <optional>
#include <vector>

#include "src/main_view/choices.hpp"
#include "src/main_view/records.hpp"

// The rows the overlay layer shows: the hold-until options and the key-help lines. Pure;
// callable from any thread.
namespace zarno::main_view::dialogs {

// The five hold-until options in the dialog's order, the chosen one on and filled.
std::vector<UntilOption> until_rows(std::optional<Until> chosen);

// The key-help lines a member sees, numbered and split into caps, in the order that fills a grid
// of one or two columns down the first column and then down the second.
std::vector<Binding> help_rows(bool can_write, int columns = 2);

}  // namespace zarno::main_view::dialogs
