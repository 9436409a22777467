#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/plugins/crash/src/envelope.hpp"

// Native crashes: handlers for the fatal signals that, on an alternate stack and with only
// signal-safe calls, write a small record of the signal, the fault address and up to 64 return
// addresses, then hand the signal on; the next start reads the record back. Also the loaded
// modules and the placing of addresses in them, which live reports share.
namespace ravu::plugins::crash {

inline constexpr std::size_t max_frames = 64;

// A record that "pending-signal.bin" held.
struct SignalRecord {
  std::int32_t signal = 0;
  std::uint64_t fault_address = 0;
  std::vector<std::uint64_t> return_addresses;
};

// Installs the handlers of SIGSEGV, SIGBUS, SIGABRT, SIGILL and SIGFPE once per process, with
// `directory`/"pending-signal.bin" truncated for the record; the alternate stack belongs to the
// calling thread. Fails with "signal handlers already installed" the second time.
Result<void> install_signal_handlers(const std::filesystem::path& directory);

// The record at `path`; nothing for a missing, short, foreign or empty file.
std::optional<SignalRecord> read_signal(const std::filesystem::path& path);

// "SIGSEGV", "SIGBUS", "SIGABRT", "SIGILL", "SIGFPE", or "" for another number.
std::string_view signal_name(std::int32_t signal);

// For SIGSEGV and SIGBUS: "null", "near_null", "non_canonical" or "mapped"; "" otherwise.
std::string_view fault_class(std::int32_t signal, std::uint64_t address);

// The loaded objects, the program first, with their GNU build ids.
std::vector<ModuleImage> loaded_modules();

// Up to 64 return addresses of the calling thread, innermost first.
std::vector<std::uint64_t> current_stack();

// Each address placed in the first module that holds it.
std::vector<StackFrame> frames(std::span<const std::uint64_t> addresses,
                               std::span<const ModuleImage> modules);

// The kernel release, "" when unknown.
std::string os_version();

}  // namespace ravu::plugins::crash
