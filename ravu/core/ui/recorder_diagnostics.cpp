/*
 * Forwards each diagnostics call of the UI runtime to the process's recorder functions and holds
 * no state of its own. Only `enter` adapts its data: it narrows the numbers and wraps the guard it
 * gets back.
 */
#include "ravu/core/ui/recorder_diagnostics.hpp"

#include <algorithm>
#include <limits>

#include "ravu/core/diagnostics/recorder.hpp"

namespace ravu::ui {

namespace {

// Saturates instead of wrapping: 4294967301 becomes 4294967295, where a plain cast would give 5
// and make a huge value look tiny.
std::uint32_t clamp32(std::uint64_t number) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(number, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool RecorderDiagnostics::enabled() const { return diagnostics::recording(); }

void RecorderDiagnostics::record_view(std::string_view view, bool open) {
  diagnostics::record_view(view, open);
}

void RecorderDiagnostics::record_ui_action(std::string_view view, std::uint32_t node,
                                           std::string_view event, std::uint64_t input_length) {
  diagnostics::record_ui_action(view, node, event, input_length);
}

void RecorderDiagnostics::report_panic(std::string_view context, std::exception_ptr error) {
  diagnostics::report_panic(context, error);
}

// The guard lives on the heap behind a type-erased pointer, so callers need not know its type; it
// is destroyed when the last copy goes. `kind` must fit in 0 to 255, as it is cast to eight bits.
std::shared_ptr<void> RecorderDiagnostics::enter(int kind, std::string_view text,
                                                 std::uint64_t first, std::uint64_t second) {
  return std::make_shared<diagnostics::ActiveGuard>(
      diagnostics::enter(static_cast<std::uint8_t>(kind), text, clamp32(first), clamp32(second)));
}

void RecorderDiagnostics::report_ui_hang() { diagnostics::report_ui_hang(); }

void RecorderDiagnostics::record_slow_batch(std::uint64_t milliseconds) {
  diagnostics::record_slow_batch(milliseconds);
}

}  // namespace ravu::ui
