/*
 * Turns what the previous run left on disk into a pending report first, and only then sets up this
 * run's flight ring, module list and signal handlers. The constructor settles once whether
 * reporting is on and draws the boot id. After that, initialize finds the directory and passes it
 * to start, which brings up the uploader, the reporter and the hooks in that order.
 */
#include "ravu/plugins/crash/src/crash_plugin.hpp"

#include <chrono>
#include <cstring>
#include <random>

#include <signal.h>

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/security/persistence.hpp"
#include "ravu/plugins/crash/src/hooks.hpp"
#include "ravu/plugins/crash/src/native_crash.hpp"
#include "ravu/plugins/crash/src/reporter.hpp"
#include "ravu/plugins/crash/src/uploader.hpp"

namespace ravu::plugins::crash {
namespace {

constexpr std::string_view log_target = "ravu.crash";

// Two 32-bit draws fill the high and low halves; the clock is mixed in by xor, so runs still
// differ where the entropy source repeats itself.
std::uint64_t draw_boot_id() {
  std::random_device entropy;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return ((static_cast<std::uint64_t>(entropy()) << 32) | entropy()) ^ now;
}

}  // namespace

CrashPlugin::CrashPlugin(std::string_view app_id, std::string_view app_version,
                         const config::CrashConfig& config) {
  auto target = destination(config);
  if (!target) return;
  namespace_ = std::string(app_id);
  identity_ = Identity::make(app_id, app_version, config, draw_boot_id());
  events_url_ = std::move(target->events_url);
  ingest_key_ = std::move(target->ingest_key);
}

std::optional<Envelope> previous_run_report(const Identity& identity,
                                            const std::filesystem::path& crash_dir,
                                            const std::optional<diagnostics::PriorFlight>& prior) {
  bool crash_reported = false;
  if (prior) {
    std::uint64_t boot_id = 0;
    std::memcpy(&boot_id, prior->header.data() + 8, sizeof boot_id);
    // Pending reports are looked up by the earlier run's boot id, taken from byte 8 of its ring
    // header and written as 16 hex digits with leading zeros: 255 becomes 00000000000000ff.
    const auto kinds = pending_kinds(crash_dir / "pending", std::format("{:016x}", boot_id));
    crash_reported =
        std::ranges::contains(kinds, "native_crash") || std::ranges::contains(kinds, panic_kind);
  }
  auto record = read_signal(crash_dir / "pending-signal.bin");
  // on_terminate reports the exception and then aborts, so a SIGABRT record beside such a report
  // is the same death seen twice. crash_reported stays true, which also rules out the unclean exit
  // below.
  if (record && record->signal == SIGABRT && crash_reported) record.reset();
  if (record) {
    // start replaces modules.json only after this call, so this is still the list of the run that
    // crashed; load addresses change from run to run.
    const auto modules =
        read_modules(platform::files::read(crash_dir / "modules.json").value_or(""));
    auto envelope =
        build_envelope(identity, "native_crash", signal_name(record->signal), "", prior);
    envelope.fault_class = fault_class(record->signal, record->fault_address);
    envelope.frames = frames(record->return_addresses, modules);
    envelope.modules = modules;
    return envelope;
  }
  if (!crash_reported && prior && prior->unclean) {
    return build_envelope(identity, "unclean_foreground_exit", "", "", prior);
  }
  return std::nullopt;
}

Result<void> CrashPlugin::start(const std::filesystem::path& crash_dir) {
  if (reporter()) return fail("crash reporting already started");
  std::error_code made;
  std::filesystem::create_directories(crash_dir / "pending", made);
  if (made) return fail(platform::os_error(made.value()).context("create " + crash_dir.string()));
  std::optional<diagnostics::PriorFlight> prior;
  // A missing ring is normal on a first run and leaves prior empty; another read error ends the
  // start.
  if (auto read = diagnostics::FlightRing::read_prior(crash_dir / "flight.ring")) {
    prior = std::move(*read);
  } else if (!read.error().is(std::errc::no_such_file_or_directory)) {
    return fail(read.error());
  }
  if (auto report = previous_run_report(identity_, crash_dir, prior)) {
    TRY(write_pending_envelope(crash_dir, *report));
  }
  auto ring = TRY(diagnostics::FlightRing::open(crash_dir, identity_.boot_id));
  if (!diagnostics::set_ring(std::move(ring)))
    return fail("a flight recorder is already installed");
  // Must precede the handlers: a crash between the two steps would otherwise be matched against
  // the previous run's modules at the next start.
  TRY(platform::files::write_atomic(crash_dir / "modules.json", write_modules(loaded_modules())));
  TRY(install_signal_handlers(crash_dir));
  auto wake = TRY(spawn_uploader(crash_dir, events_url_, ingest_key_, upload_delay_));
  if (!set_reporter(std::make_unique<Reporter>(crash_dir, identity_, std::move(wake)))) {
    return fail("crash reporting already started");
  }
  // The hooks come last because report_critical drops what arrives before a reporter is set.
  install_reporting();
  install_glib_criticals();
  return {};
}

std::expected<void, std::string> CrashPlugin::initialize(plugin::InitContext&) {
  if (!namespace_) return {};
  auto started = [&]() -> Result<void> {
    persistence::PersistenceManager persistence{.namespace_path = *namespace_};
    auto root = TRY(persistence.ensure_namespace_root(persistence::PersistenceRoot::data));
    return start(root / "crash");
  }();
  if (!started) {
    platform::log::error(log_target, "crash reporting is off", {{"error", started.error().full()}});
  }
  return {};
}

void CrashPlugin::teardown() {
  if (auto* live = reporter()) live->close_uploads();
}

}  // namespace ravu::plugins::crash
