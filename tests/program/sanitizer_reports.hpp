#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zarno {

// A sanitized program that a test starts writes what its checkers find to standard error, which
// the tests keep in a temporary folder and show only when they fail for some other reason. These
// send the reports to files of their own instead, so that the test can fail on them.

// The address and undefined-behaviour checkers' options for a child: the ones the test itself
// runs with, and the reports in files named `prefix`.<process id>. A program built without the
// checkers disregards them.
std::vector<std::pair<std::string, std::string>> sanitizer_environment(
    const std::filesystem::path& prefix);

// The text of every report that a child started with sanitizer_environment(prefix) has written,
// one for each process, in the order of their files' names.
std::vector<std::string> sanitizer_reports(const std::filesystem::path& prefix);

}  // namespace zarno
