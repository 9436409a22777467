# The layers of the tree beside it, as cmake/layers.cmake writes them: low at the bottom, high on
# it, and left and right beside each other on low.
set(base "src")
set(folders "low;high;left;right")
set(uses_low "")
set(uses_high "low")
set(uses_left "low")
set(uses_right "low")
set(exceptions "src/low/known.hpp src/high/high.hpp;src/low/gone.cpp src/high/high.hpp")
