#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

// The flight ring: a 64 KiB file mapped shared into memory, with a header that names the run and
// the operations in flight, and a circular area of short JSON records. What is written sits in the
// file when the process ends, however it ends, so the next start can read it back.
namespace ravu::diagnostics {

inline constexpr std::size_t ring_file_size = 65'536;
inline constexpr std::size_t ring_header_size = 168;
inline constexpr std::size_t ring_capacity = ring_file_size - ring_header_size;

// One decoded record: its kind and its positional fields.
struct RingEvent {
  std::string kind;
  json::Array fields;

  bool operator==(const RingEvent&) const = default;
};

// What a ring image holds.
struct PriorFlight {
  std::vector<RingEvent> events;  // oldest first
  std::array<std::byte, ring_header_size> header;
  // The run never wrote its clean exit: its lifecycle state was still "foreground".
  bool unclean = false;
};

// One operation in flight.
struct Active {
  std::string name;  // scrubbed
  std::uint64_t id = 0;
  std::uint64_t started_ms = 0;  // Unix milliseconds
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint8_t kind = 0;  // 1 native UI batch, 2 command
};

inline constexpr std::uint8_t active_ui_batch = 1;
inline constexpr std::uint8_t active_command = 2;

// The ring of this run: the open, exclusively locked file and its mapping. Owned by the
// process-wide recorder once installed; not itself thread-safe, the recorder locks around it.
class FlightRing {
 public:
  FlightRing(FlightRing&&) noexcept;
  FlightRing& operator=(FlightRing&&) = delete;
  FlightRing(const FlightRing&) = delete;
  ~FlightRing();

  // Creates or reuses `directory`/"flight.ring", takes its exclusive lock (a would-block error
  // when another process holds it), and resets its header for the run `boot_id`. The previous
  // run's records must be read with `read_prior` first.
  static Result<FlightRing> open(const std::filesystem::path& directory, std::uint64_t boot_id);

  // The ring the previous run left at `path`: an I/O error when the file cannot be opened (not
  // found when there was none) or a running process holds it; nothing when it does not decode.
  static Result<std::optional<PriorFlight>> read_prior(const std::filesystem::path& path);

  // The records and header of a ring image; nothing unless it is exactly a ring file with
  // consistent positions. Damaged or cut records are left out one by one.
  static std::optional<PriorFlight> decode(std::span<const std::byte> image);

  // Appends one framed record: 0x1E, the compact JSON array [kind, fields], 0x0A. Fails with
  // "flight event exceeds ring capacity", writing nothing, when it is larger than the ring.
  Result<void> append(std::string_view kind, const json::Array& fields);

  // Writes the lifecycle state and the clean-exit flag into the header.
  void set_lifecycle(std::uint8_t state);

  // A new id for an operation in flight; ids count from 1.
  std::uint64_t next_id() { return ++next_id_; }
  // The operations in flight, oldest first.
  std::vector<Active>& active() { return active_; }
  // Mirrors the newest UI batch and command of `active()` into the header.
  void update_active();

  // The whole mapped file, header and ring, as it stands.
  std::span<const std::byte> image() const;

 private:
  FlightRing(int descriptor, std::byte* map);

  int descriptor_;
  std::byte* map_;
  std::vector<Active> active_;
  std::uint64_t next_id_ = 0;
};

}  // namespace ravu::diagnostics
