#pragma once

#include "ravu/core/ui/framework.hpp"

namespace ravu::ui {

// The process's flight recorder and diagnostics sink behind the native UI runtime's diagnostics.
// Diagnostics count as on while the recorder's ring is installed. Any thread may call it.
class RecorderDiagnostics final : public UiDiagnostics {
 public:
  bool enabled() const override;
  void record_view(std::string_view view, bool open) override;
  void record_ui_action(std::string_view view, std::uint32_t node, std::string_view event,
                        std::uint64_t input_length) override;
  void report_panic(std::string_view context, std::exception_ptr error) override;
  std::shared_ptr<void> enter(int kind, std::string_view text, std::uint64_t first,
                              std::uint64_t second) override;
  void report_ui_hang() override;
  void record_slow_batch(std::uint64_t milliseconds) override;
};

}  // namespace ravu::ui
