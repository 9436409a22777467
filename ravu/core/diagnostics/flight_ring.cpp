/*
 * Records events in a fixed-size file mapped into memory, so that what was written outlives a
 * crashed process and can be read at the next start. The file is a header followed by a circular
 * byte area, where each event is a JSON array framed by a separator and a line feed. Opening a
 * ring resets its header, so read_prior has to run on the old file first. The header also carries
 * the lifecycle state and the activity in progress, while head and tail counts mark which bytes of
 * the circular area are live.
 */
#include "ravu/core/diagnostics/flight_ring.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/src/log.hpp"

namespace ravu::diagnostics {
namespace {

constexpr std::array<std::byte, 8> magic = {std::byte{'R'}, std::byte{'A'}, std::byte{'V'},
                                            std::byte{'U'}, std::byte{'F'}, std::byte{'R'},
                                            std::byte{0},   std::byte{1}};

// Byte offsets into the header, shared by the writing methods and decode; moving one changes the
// file format.
constexpr std::size_t boot_at = 8;
constexpr std::size_t lifecycle_at = 16;
constexpr std::size_t clean_exit_at = 17;
constexpr std::size_t shown_kind_at = 18;
constexpr std::size_t shown_started_at = 24;
constexpr std::size_t batch_a_at = 32;
constexpr std::size_t batch_b_at = 36;
constexpr std::size_t batch_name_at = 40;
constexpr std::size_t command_name_at = 88;
constexpr std::size_t name_width = 48;
constexpr std::size_t head_at = 152;
constexpr std::size_t tail_at = 160;

constexpr std::byte record_separator{0x1E};
constexpr std::byte line_feed{0x0A};

// Writes the lowest byte first whatever the host's order, matching get_u64: 0x0102 is stored as
// 02, then 01.
template <class Int>
void put(std::byte* at, Int value) {
  for (std::size_t i = 0; i < sizeof(Int); ++i) {
    at[i] = static_cast<std::byte>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
  }
}

std::uint64_t get_u64(const std::byte* at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::to_integer<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

// The name cut to the slot at a character boundary, the rest of the slot zero.
void put_name(std::byte* slot, std::string_view name) {
  std::size_t length = std::min(name.size(), name_width);
  // name[length] is the first byte dropped; while it is a UTF-8 continuation byte the cut moves
  // back. With 47 ASCII bytes and a two-byte character, the cut goes from 48 to 47.
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  std::memset(slot, 0, name_width);
  std::memcpy(slot, name.data(), length);
}

// Owns a file descriptor through the early returns of open and read_prior, closing it unless
// release has handed it on.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::unexpected<Error> last_os_error(std::string_view what) {
  return fail(os_error(errno).context(std::string(what)));
}

}  // namespace

FlightRing::FlightRing(int descriptor, std::byte* map) : descriptor_(descriptor), map_(map) {}

// The source is left with -1 and null, which its destructor skips, so the file is unmapped and
// closed once.
FlightRing::FlightRing(FlightRing&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      active_(std::move(other.active_)),
      next_id_(other.next_id_) {}

FlightRing::~FlightRing() {
  if (map_ != nullptr && ::munmap(map_, ring_file_size) != 0) {
    platform::log::error("ravu.diagnostics", "unmapping flight recorder",
                         {{"error", os_error(errno).full()}});
  }
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<FlightRing> FlightRing::open(const std::filesystem::path& directory, std::uint64_t boot_id) {
  const auto path = directory / "flight.ring";
  Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (file.get() < 0) return last_os_error("opening the flight ring");
  // The exclusive lock comes before any change to the file, so a ring in use elsewhere is left
  // intact. It lasts as long as the descriptor stays open, which is why the ring keeps it.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return last_os_error("locking the flight ring");
  // The file must have its full length before it is mapped, as touching pages past its end would
  // raise a bus error.
  if (::ftruncate(file.get(), ring_file_size) != 0) {
    return last_os_error("sizing the flight ring");
  }
  void* mapped = ::mmap(nullptr, ring_file_size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (mapped == MAP_FAILED) return last_os_error("mapping the flight ring");
  // Null marks a moved-from ring in the destructor, so a mapping at that address can't be
  // accepted.
  if (mapped == nullptr) {
    ::munmap(mapped, ring_file_size);
    return fail("null flight mapping");
  }
  auto* map = static_cast<std::byte*>(mapped);
  std::memcpy(map, magic.data(), magic.size());
  put<std::uint64_t>(map + boot_at, boot_id);
  // This also zeroes head and tail, which empties the ring although old record bytes remain in the
  // file.
  std::memset(map + lifecycle_at, 0, ring_header_size - lifecycle_at);
  return FlightRing(file.release(), map);
}

Result<std::optional<PriorFlight>> FlightRing::read_prior(const std::filesystem::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return last_os_error("opening the previous flight ring");
  // Fails at once while a live ring holds its exclusive lock, even one in this process.
  if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
    return last_os_error("locking the previous flight ring");
  }
  // One byte more than a ring, so that a longer file is noticed.
  std::vector<std::byte> image(ring_file_size + 1);
  std::size_t filled = 0;
  while (filled < image.size()) {
    const auto got = ::read(file.get(), image.data() + filled, image.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_os_error("reading the previous flight ring");
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  image.resize(filled);
  return decode(image);
}

std::optional<PriorFlight> FlightRing::decode(std::span<const std::byte> image) {
  if (image.size() != ring_file_size || !std::equal(magic.begin(), magic.end(), image.begin())) {
    return std::nullopt;
  }
  const auto head = get_u64(image.data() + head_at);
  const auto tail = get_u64(image.data() + tail_at);
  // Head and tail are running byte counts that don't wrap at the capacity, so their difference is
  // the number of live bytes. Impossible pairs are rejected before that difference sizes the
  // string.
  if (tail > head || head - tail > ring_capacity) return std::nullopt;

  std::string linear;
  linear.reserve(head - tail);
  for (auto p = tail; p < head; ++p) {
    linear.push_back(std::to_integer<char>(image[ring_header_size + p % ring_capacity]));
  }

  PriorFlight prior;
  std::copy_n(image.begin(), ring_header_size, prior.header.begin());
  // Both bytes are zero after open, so a flight counts as unclean until set_lifecycle stores a
  // nonzero state.
  prior.unclean = image[lifecycle_at] == std::byte{0} && image[clean_exit_at] == std::byte{0};

  // The first piece is empty, or the end of a record whose start was overwritten.
  auto start = linear.find(static_cast<char>(record_separator));
  while (start != std::string::npos) {
    const auto end = linear.find(static_cast<char>(record_separator), start + 1);
    const std::string_view piece = std::string_view(linear).substr(
        start + 1, end == std::string::npos ? end : end - start - 1);
    start = end;
    // A record without its final line feed is incomplete and is skipped, as are malformed ones
    // below, without losing the rest.
    if (piece.empty() || piece.back() != static_cast<char>(line_feed)) continue;
    auto parsed = json::parse(piece.substr(0, piece.size() - 1));
    if (!parsed || !parsed->is_array()) continue;
    const auto& record = parsed->get_array();
    if (record.size() != 2 || !record[0].is_string() || !record[1].is_array()) continue;
    prior.events.push_back({std::string(record[0].get_string()), record[1].get_array()});
  }
  return prior;
}

Result<void> FlightRing::append(std::string_view kind, const json::Array& fields) {
  std::string record;
  record.push_back(static_cast<char>(record_separator));
  record += json::write(json::Array{json::String(kind), fields});
  record.push_back(static_cast<char>(line_feed));
  const auto n = record.size();
  // The size includes the two framing bytes. This limit also keeps the new tail from passing the
  // old head.
  if (n > ring_capacity) return fail("flight event exceeds ring capacity");

  const auto head = get_u64(map_ + head_at);
  // Tail moves before old bytes are overwritten and head moves after the copy, so the counts don't
  // cover a half-written record. If head is 10 bytes short of the first wrap and the record has
  // 30, tail becomes 20, 10 bytes go at the end and 20 at the start.
  if (head + n > ring_capacity) put<std::uint64_t>(map_ + tail_at, head + n - ring_capacity);
  const auto offset = head % ring_capacity;
  const auto first = std::min(n, ring_capacity - offset);
  std::memcpy(map_ + ring_header_size + offset, record.data(), first);
  std::memcpy(map_ + ring_header_size, record.data() + first, n - first);
  put<std::uint64_t>(map_ + head_at, head + n);
  return {};
}

void FlightRing::set_lifecycle(std::uint8_t state) {
  map_[lifecycle_at] = std::byte{state};
  // State 2 alone sets the clean-exit byte; a later call with another state clears it again.
  map_[clean_exit_at] = std::byte{state == 2 ? std::uint8_t{1} : std::uint8_t{0}};
}

void FlightRing::update_active() {
  const Active* ui = nullptr;
  const Active* command = nullptr;
  for (const auto& entry : active_) {
    // The last entry of each kind wins. A UI batch takes precedence for the shown kind and start
    // time, but a command's name is still written beside it.
    if (entry.kind == active_ui_batch) ui = &entry;
    if (entry.kind == active_command) command = &entry;
  }
  const Active* shown = ui != nullptr ? ui : command;
  // Clears bytes 18 to 135, so stale names vanish while the lifecycle bytes before and the counts
  // after are kept.
  std::memset(map_ + shown_kind_at, 0, command_name_at + name_width - shown_kind_at);
  if (shown != nullptr) {
    map_[shown_kind_at] = std::byte{shown->kind};
    put<std::uint64_t>(map_ + shown_started_at, shown->started_ms);
  }
  if (ui != nullptr) {
    put<std::uint32_t>(map_ + batch_a_at, ui->a);
    put<std::uint32_t>(map_ + batch_b_at, ui->b);
    put_name(map_ + batch_name_at, ui->name);
  }
  if (command != nullptr) put_name(map_ + command_name_at, command->name);
}

// A live view of the mapping, not a copy: it changes with later writes and must not outlive the
// ring.
std::span<const std::byte> FlightRing::image() const { return {map_, ring_file_size}; }

}  // namespace ravu::diagnostics
