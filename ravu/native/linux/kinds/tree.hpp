#pragma once

#include <vector>

// The fan-out diagram of the "tree" kind: a root dot with a curved branch down to every leaf, the
// leaves in staggered rows across the width. Main thread only.
namespace ravu::native::kinds {

// Where `count` leaves stand in a tree of that width: each leaf's x and row index (when the
// vectors are given), the number of rows and the spacing between neighbours in a row.
struct TreeRows {
  int rows = 0;
  double spacing = 0;
};
TreeRows tree_layout(int count, std::vector<double>* x, std::vector<int>* row, int width);

}  // namespace ravu::native::kinds
