#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ravu/core/config/sections.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/plugins/crash/src/envelope.hpp"

// The plug-in "crash": native crashes, escaped exceptions, toolkit criticals and UI hangs become
// report files in the application's crash directory, which a background thread uploads. It
// offers no commands; its start-up also reports what the previous run left behind.
namespace ravu::plugins::crash {

class CrashPlugin : public plugin::Plugin {
 public:
  // Reporting is off (and nothing touches the disk) unless the configuration names an HTTPS
  // endpoint, or plain HTTP to the loopback host, and a key.
  CrashPlugin(std::string_view app_id, std::string_view app_version,
              const config::CrashConfig& config);

  std::string_view name() const override { return "crash"; }
  std::string_view version() const override { return plugin::framework_version; }
  // The start-up: reports the previous run, opens this run's flight ring, installs the signal
  // handlers, starts the uploader and the hooks. Every failure is logged as "crash reporting is
  // off" and the start goes on.
  std::expected<void, std::string> initialize(plugin::InitContext& context) override;
  // Lets the uploader end after its pass; everything else stays until the process ends.
  void teardown() override;

  bool enabled() const { return namespace_.has_value(); }
  const Identity& identity() const { return identity_; }

  // The start-up with an explicit crash directory, as `initialize` runs it.
  Result<void> start(const std::filesystem::path& crash_dir);

 private:
  std::optional<std::string> namespace_;
  Identity identity_;
  std::string events_url_;
  std::string ingest_key_;
  std::chrono::milliseconds upload_delay_{2000};
};

// The report about the previous run from what it left in the crash directory: a native crash from
// its signal record, an unclean exit from its ring, or nothing.
std::optional<Envelope> previous_run_report(const Identity& identity,
                                            const std::filesystem::path& crash_dir,
                                            const std::optional<diagnostics::PriorFlight>& prior);

}  // namespace ravu::plugins::crash
