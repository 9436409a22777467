#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarno {

// The lines of the program's standard error that tell of a fault: a framework failure, a
// background failure of the main window, a toolkit critical or a crash report. Empty for a run
// that quit cleanly.
std::vector<std::string> quit_faults(std::string_view errors);

}  // namespace zarno
