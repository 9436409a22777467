#pragma once

#include <cstddef>
#include <vector>

#include "platform/src/error.hpp"
#include "tools/bench/src/table.hpp"

// The batch rows of the benchmark: the toolkit's side reading the one batch that inserts a long
// list, as the program sends its Inbox, and then the rows a list shows of it. Timed in process,
// on the calling thread, over a batch made here: no window and no mail are needed.
namespace zarno::bench {

// What the batch rows measured, in milliseconds, with the rows of the batch and those read back.
struct BatchFigures {
  double read = 0;   // reading the batch, each inserted row kept as its text
  double shown = 0;  // reading the rows shown of it, each into a value
  double whole = 0;  // reading the same batch whole, every row into a value
  double rows = 0;
  double shown_rows = 0;
};

// Makes one batch that inserts `rows` mail rows of the program's shape into a list, and times
// reading it, reading the first `shown` of its rows, and reading it whole as JSON: the median
// of several rounds each. Fails when the reader does not keep the rows as their text, or a row
// shown does not read back as the one inserted.
Result<BatchFigures> time_batch(std::size_t rows, std::size_t shown);

// The batch rows of the table, with their goals and the whole reading beside them; unmeasured
// without figures.
std::vector<Row> batch_rows(const BatchFigures* figures);

}  // namespace zarno::bench
