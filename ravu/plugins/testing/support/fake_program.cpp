#include "ravu/plugins/testing/support/fake_program.hpp"

#include <cstdlib>
#include <format>
#include <fstream>

#include "platform/src/files.hpp"

namespace ravu::plugins::testing {
namespace {

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

FakeProgram::FakeProgram(std::string_view name, std::string_view script) {
  const auto dir = dir_.path().string();
  write_file(dir_ / "code", "0");
  write_file(dir_ / "output", "");
  // Each argument ends with NUL and each run with 0x1E; a run's record is appended in one write,
  // so that runs at the same time do not mix.
  write_file(dir_ / name,
             std::format("#!/bin/sh\n{}\n"
                         "record='{}/run.'$$\n"
                         "{{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\036'; }} "
                         "> \"$record\"\n"
                         "cat \"$record\" >> '{}/calls'\n"
                         "rm -f \"$record\"\n"
                         "cat '{}/output'\n"
                         "exit $(cat '{}/code')\n",
                         script, dir, dir, dir, dir));
  std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  old_path_ = path != nullptr ? path : "";
  setenv("PATH", std::format("{}:{}", dir, old_path_).c_str(), 1);
}

FakeProgram::~FakeProgram() { setenv("PATH", old_path_.c_str(), 1); }

void FakeProgram::set_output(std::string_view output) { write_file(dir_ / "output", output); }

void FakeProgram::set_exit_code(int code) { write_file(dir_ / "code", std::to_string(code)); }

std::vector<std::vector<std::string>> FakeProgram::calls() const {
  // No file yet: the program was never run.
  const auto text = platform::files::read(dir_ / "calls").value_or("");
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> arguments;
  std::string current;
  for (char c : text) {
    if (c == '\x1e') {
      runs.push_back(std::move(arguments));
      arguments.clear();
    } else if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return runs;
}

}  // namespace ravu::plugins::testing
