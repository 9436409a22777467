#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/support/temp_dir.hpp"

namespace ravu::plugins::testing {

// A stand-in for a desktop program, first on PATH while it lives: it writes down the arguments
// of every run, prints the output it was given, and exits with the code it was given. `script`
// runs first, in the shell, for tests that need the program to wait or misbehave.
class FakeProgram {
 public:
  explicit FakeProgram(std::string_view name, std::string_view script = {});
  FakeProgram(const FakeProgram&) = delete;
  ~FakeProgram();

  void set_output(std::string_view output);
  void set_exit_code(int code);
  // The arguments of each run so far, in order.
  std::vector<std::vector<std::string>> calls() const;
  const std::filesystem::path& directory() const { return dir_.path(); }

 private:
  platform::TempDir dir_;
  std::string old_path_;
};

}  // namespace ravu::plugins::testing
