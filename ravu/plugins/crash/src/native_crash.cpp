/*
 * Carries a fatal signal from the moment it strikes to the next start of the program.
 * install_signal_handlers prepares what handle will need, namely an open file, a second stack and
 * the former signal actions, because handle can't set these up itself. handle then fills one
 * fixed-layout record, which read_signal decodes later with the same offsets. Live reports skip
 * the file: current_stack walks with the same step callback, and frames matches the addresses
 * against the list from loaded_modules.
 */
#include "ravu/plugins/crash/src/native_crash.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <unwind.h>

#include "platform/src/files.hpp"
#include "platform/src/utf8.hpp"

namespace ravu::plugins::crash {
namespace {

constexpr std::array<int, 5> handled_signals = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};
constexpr char magic[8] = {'R', 'A', 'V', 'U', 'S', 'I', 'G', '1'};
// Four 8-byte words: magic at 0, signal at 8, fault address at 16, address count at 24. The return
// addresses follow from 32, so a full record is 32 + 8 * 64 = 544 bytes.
constexpr std::size_t record_header = 32;
constexpr std::size_t stack_size = 0x10000;

// Holds -1 while there is no file to write to. handle swaps -1 back in, so the descriptor is used
// and closed by one handler run at most.
std::atomic<int> record_fd = -1;
std::atomic<bool> previous_set = false;
// Indexed like handled_signals. Filled before the first handler is installed, since handle reads
// it.
struct sigaction previous[handled_signals.size()];

struct Addresses {
  std::uint64_t* slots;
  std::size_t count;
};

// Called by the unwinder once per frame. Any result other than _URC_NO_REASON ends the walk, which
// is how a full array stops it at max_frames.
_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
  auto* into = static_cast<Addresses*>(data);
  if (into->count >= max_frames) return _URC_END_OF_STACK;
  into->slots[into->count++] = _Unwind_GetIP(context);
  return _URC_NO_REASON;
}

// Lowest byte first whatever the machine, so 0x0102 is stored as 02 01 followed by six zeros;
// get_u64 reverses it.
void put_u64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_u64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// Signal-safe: an atomic exchange, the unwinder, write, close, sigaction and raise.
void handle(int signal, siginfo_t* info, void*) {
  // A second fault, on another thread or inside this block, gets -1 here and goes straight to
  // restoring the signal's action.
  const int fd = record_fd.exchange(-1);
  if (fd >= 0) {
    alignas(8) unsigned char record[record_header + 8 * max_frames] = {};
    // The walk fills the slots in place behind the header, without a heap allocation. They are in
    // native byte order, which is what get_u64 expects on a little-endian machine.
    Addresses addresses{reinterpret_cast<std::uint64_t*>(record + record_header), 0};
    _Unwind_Backtrace(step, &addresses);
    std::memcpy(record, magic, sizeof magic);
    put_u64(record + 8, static_cast<std::uint64_t>(static_cast<std::int64_t>(signal)));
    put_u64(record + 16, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
    put_u64(record + 24, addresses.count);
    (void)::write(fd, record, record_header + 8 * addresses.count);
    ::close(fd);
  }
  // The default action stands unless a former one was saved for this signal, so a handler that was
  // there before still gets its turn.
  struct sigaction restore{};
  restore.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < handled_signals.size(); ++i) {
    if (handled_signals[i] == signal && previous_set.load()) restore = previous[i];
  }
  ::sigaction(signal, &restore, nullptr);
  // Returning repeats a faulting instruction, but not a signal that was sent, which has si_code <=
  // 0, nor an abort. Those are raised again; the signal is blocked while its handler runs, so the
  // new one arrives under the restored action once this returns.
  if (signal == SIGABRT || !info || info->si_code <= 0) ::raise(signal);
  // A fault raised by the kernel runs again under the restored action.
}

std::string utf8_text(std::string_view bytes) { return platform::utf8::lossy(bytes); }

std::string build_id_of(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const auto& header = info.dlpi_phdr[i];
    // A note starts with three 4-byte words, the name size, descriptor size and type, so anything
    // under 12 bytes can't hold one.
    if (header.p_type != PT_NOTE || header.p_memsz < 12) continue;
    // Alignments of 0 to 4 all count as 4, which also keeps aligned from dividing by zero.
    const std::uint64_t align = header.p_align < 5 ? 4 : header.p_align;
    // The loader gives where the segment lies as a number.
    const auto* at = reinterpret_cast<const unsigned char*>(  // NOLINT(performance-no-int-to-ptr)
        info.dlpi_addr + header.p_vaddr);
    std::uint64_t left = header.p_memsz;
    auto aligned = [&](std::uint64_t n) { return (n + align - 1) / align * align; };
    while (left >= 12) {
      std::uint32_t name_size, desc_size, type;
      std::memcpy(&name_size, at, 4);
      std::memcpy(&desc_size, at + 4, 4);
      std::memcpy(&type, at + 8, 4);
      // The descriptor starts at the next alignment boundary after the name; with 8-byte notes
      // that is not the name's size rounded up on its own.
      const auto desc_at = aligned(12 + std::uint64_t{name_size});
      // Compared in two steps so that the subtraction can't wrap. With a name size of 4, desc_at
      // is aligned(16) = 16 for both 4-byte and 8-byte notes.
      if (desc_at > left || desc_size > left - desc_at) break;
      if (type == NT_GNU_BUILD_ID && name_size == 4 && std::memcmp(at + 12, "GNU", 4) == 0) {
        std::string hex;
        for (std::uint32_t b = 0; b < desc_size; ++b) hex += std::format("{:02x}", at[desc_at + b]);
        return hex;
      }
      // The last note's padding may reach past the segment, hence the cap at left. The step is at
      // least 12 bytes, so the loop ends.
      const auto advance = std::min<std::uint64_t>(aligned(desc_at + desc_size), left);
      at += advance;
      left -= advance;
    }
  }
  return {};
}

// Callback of dl_iterate_phdr, where a result other than 0 would end the iteration; an object
// without a loadable segment is therefore skipped with 0 as well.
int each_module(dl_phdr_info* info, std::size_t, void* data) {
  auto& modules = *static_cast<std::vector<ModuleImage>*>(data);
  std::optional<std::uint64_t> low, high;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // The range runs from the lowest segment start to the highest segment end, gaps included, so
    // one base and one size describe the module.
    low = std::min(low.value_or(header.p_vaddr), header.p_vaddr);
    high = std::max(high.value_or(0), header.p_vaddr + header.p_memsz);
  }
  if (!low) return 0;
  std::filesystem::path path;
  // The loader reports the main program with an empty name, so its path comes from the link in
  // /proc. If that can't be read, the module's name stays empty.
  if (info->dlpi_name && *info->dlpi_name) {
    path = info->dlpi_name;
  } else {
    std::error_code failure;
    path = std::filesystem::read_symlink("/proc/self/exe", failure);
  }
  modules.push_back({.build_id = build_id_of(*info),
                     .name = utf8_text(path.filename().string()),
                     .base_addr = info->dlpi_addr + *low,
                     .size = *high - *low});
  return 0;
}

}  // namespace

Result<void> install_signal_handlers(const std::filesystem::path& directory) {
  // The current actions are read before anything is changed, so a failure here leaves the process
  // as it was and the call can be repeated.
  struct sigaction current[handled_signals.size()];
  for (std::size_t i = 0; i < handled_signals.size(); ++i) {
    if (::sigaction(handled_signals[i], nullptr, &current[i]) != 0) {
      return fail(platform::os_error(errno));
    }
  }
  if (previous_set.exchange(true)) return fail("signal handlers already installed");
  std::memcpy(previous, current, sizeof current);
  const auto path = directory / "pending-signal.bin";
  // Opened now so that handle needs no path or open call. Truncation wipes the record of an
  // earlier run, so read_signal must have been called on it before this.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(platform::os_error(errno));
  record_fd.exchange(fd);
  // After a stack overflow the thread's own stack has no room for a handler; SA_ONSTACK below
  // makes handle run here instead. The mapping has to stay in place as long as the handlers do.
  void* stack =
      ::mmap(nullptr, stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return fail(platform::os_error(errno));
  stack_t alternate{.ss_sp = stack, .ss_flags = 0, .ss_size = stack_size};
  if (::sigaltstack(&alternate, nullptr) != 0) return fail(platform::os_error(errno));
  for (int signal : handled_signals) {
    struct sigaction action{};
    action.sa_sigaction = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    if (::sigaction(signal, &action, nullptr) != 0) return fail(platform::os_error(errno));
  }
  return {};
}

std::optional<SignalRecord> read_signal(const std::filesystem::path& path) {
  auto read = platform::files::read(path);
  if (!read) return std::nullopt;
  std::string bytes = *std::move(read);
  // Drops a partly written last word: 45 bytes become 40, the header and one address.
  bytes.resize(bytes.size() / 8 * 8);
  if (bytes.size() < record_header || std::memcmp(bytes.data(), magic, 8) != 0) {
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  SignalRecord record;
  record.signal = static_cast<std::int32_t>(static_cast<std::uint32_t>(get_u64(data + 8)));
  record.fault_address = get_u64(data + 16);
  const auto present = (bytes.size() - record_header) / 8;
  // The stored count is capped by what the file holds. A count of 64 in a 48-byte file gives (48 -
  // 32) / 8 = 2 addresses.
  const auto count = std::min<std::uint64_t>(get_u64(data + 24), present);
  for (std::uint64_t i = 0; i < count; ++i) {
    record.return_addresses.push_back(get_u64(data + record_header + 8 * i));
  }
  return record;
}

std::string_view signal_name(std::int32_t signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "";
  }
}

std::string_view fault_class(std::int32_t signal, std::uint64_t address) {
  if (signal != SIGSEGV && signal != SIGBUS) return "";
  if (address == 0) return "null";
  if (address <= 0xFFF) return "near_null";
  // With 48-bit addresses, bits 47 to 63 must be equal: all clear gives 0, all set gives 0x1FFFF,
  // and values between are non-canonical. 0x0000800000000000 gives 1. "mapped" means just that no
  // earlier class applied; no mapping is looked up.
  const auto top = address >> 47;
  if (top >= 1 && top <= 0x1FFFE) return "non_canonical";
  return "mapped";
}

std::vector<ModuleImage> loaded_modules() {
  std::vector<ModuleImage> modules;
  dl_iterate_phdr(each_module, &modules);
  return modules;
}

std::vector<std::uint64_t> current_stack() {
  std::array<std::uint64_t, max_frames> slots{};
  Addresses addresses{slots.data(), 0};
  _Unwind_Backtrace(step, &addresses);
  return {slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(addresses.count)};
}

std::vector<StackFrame> frames(std::span<const std::uint64_t> addresses,
                               std::span<const ModuleImage> modules) {
  std::vector<StackFrame> out;
  for (const auto address : addresses) {
    StackFrame frame{.ip = address};
    for (std::size_t i = 0; i < modules.size(); ++i) {
      // One unsigned comparison checks both ends: an address below the base wraps round to a huge
      // number and fails. An address that no module holds keeps its frame, with the ip alone.
      if (address - modules[i].base_addr < modules[i].size) {
        frame.relative_pc = address - modules[i].base_addr;
        if (!modules[i].build_id.empty()) frame.module_build_id = modules[i].build_id;
        // Relies on the program being the first module, the order in which loaded_modules lists
        // them.
        frame.in_app = i == 0;
        break;
      }
    }
    out.push_back(std::move(frame));
  }
  return out;
}

std::string os_version() {
  utsname name{};
  if (::uname(&name) != 0) return "";
  return utf8_text(name.release);
}

}  // namespace ravu::plugins::crash
