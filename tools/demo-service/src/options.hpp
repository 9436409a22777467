#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace zarno::demo_service {

// An SMTP server's host and port.
struct Submission {
  std::string host;
  std::uint16_t port = 0;
};

// How the service is run: its port on 127.0.0.1 (0 takes a free one), the bearer token that
// signs in to it, the data directory that holds its workspace, and the number of generated
// messages to seed in place of the demo data set. `hosted` serves the hosted directory of
// `HostedDemo` in place of the one device workspace. `observer`, when set, sees the method and path
// of every request that reaches a route, before it is served, on the thread that serves it.
// `submission`, when set, is the SMTP server to which every account's sends are submitted (with
// STARTTLS, as the account's address and password), in place of the mock provider, which keeps
// them in the service alone.
struct Options {
  std::uint16_t port = 0;
  std::string token;
  std::filesystem::path data;
  std::optional<std::uint64_t> scale;
  bool hosted = false;
  std::optional<Submission> submission;
  std::function<void(std::string_view method, std::string_view path)> observer;
};

// The command line's options: "--port N --data DIR [--token T] [--scale N] [--hosted]
// [--submission HOST:PORT]". Without a token the options carry none and `token_given` is false.
// Fails naming the option at fault. Pure.
struct CommandLine {
  Options options;
  bool token_given = false;
};
Result<CommandLine> parse_command_line(std::span<const std::string_view> arguments);

// A fresh token of 64 hexadecimal digits from the operating system's random source.
Result<std::string> random_token();

// The usage text of the program.
inline constexpr std::string_view kUsage =
    "usage: zarno-demo-service --port N --data DIR [--token T] [--scale N] [--hosted]\n"
    "                          [--submission HOST:PORT]\n";

}  // namespace zarno::demo_service
