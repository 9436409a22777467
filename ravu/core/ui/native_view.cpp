/*
 * Keeps a process-wide map from kind to factory function and uses it at two moments: when a node
 * tree is checked, and when the host asks for a widget. Validation walks the descriptors depth
 * first and stops at the first error. Creation looks the factory up again, because registrations
 * can change in between, so a kind that passed validation may still yield null.
 */
#include "ravu/core/ui/native_view.hpp"

#include <expected>
#include <map>
#include <mutex>
#include <string>

#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/ui/state.hpp"

namespace ravu::native_view {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, Factory, std::less<>> factories;
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// so factories can be registered even during static initialisation.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void register_factory(std::string_view kind, Factory factory) {
  auto& factories = registry();
  std::lock_guard lock(factories.mutex);
  if (factory == nullptr) {
    if (auto found = factories.factories.find(kind); found != factories.factories.end()) {
      factories.factories.erase(found);
    }
    return;
  }
  factories.factories.insert_or_assign(std::string(kind), factory);
}

bool is_registered(std::string_view kind) {
  auto& factories = registry();
  std::lock_guard lock(factories.mutex);
  return factories.factories.contains(kind);
}

}  // namespace ravu::native_view

namespace ravu::ui {

// Only a constant string property counts as the kind. If the kind comes from a binding, `kind`
// stays empty and the lookup runs with the empty string.
std::expected<void, ViewError> validate_native_kinds(const std::vector<NodeDescriptor>& nodes,
                                                     std::string_view platform) {
  static constexpr std::string_view kControlPlatforms[] = {"ios",    "linux",   "macos",
                                                           "wasm32", "windows", "unknown"};
  for (const auto& node : nodes) {
    if (node.kind == "native") {
      std::string kind;
      for (const auto& property : node.props) {
        auto* constant = std::get_if<property::Static>(&property.value);
        auto* text = constant ? std::get_if<std::string>(&constant->value) : nullptr;
        if (property.name == "kind" && text) {
          kind = *text;
          break;
        }
      }
      if (!native_view::is_registered(kind)) {
        return std::unexpected(ViewError(ViewError::Kind::native_kind_not_registered, kind));
      }
    }
    // For example, a radio-group passes for "linux" and for "unknown", but "android" gives
    // `control_unavailable` carrying both the node kind and the platform.
    if ((node.kind == "checkbox" || node.kind == "radio-group") &&
        std::ranges::find(kControlPlatforms, platform) == std::end(kControlPlatforms)) {
      return std::unexpected(
          ViewError(ViewError::Kind::control_unavailable, node.kind, std::string(platform)));
    }
    if (auto nested = validate_native_kinds(node.templates, platform); !nested) return nested;
  }
  return {};
}

}  // namespace ravu::ui

extern "C" void* ravu_ui_create_native_view(const char* kind, std::int32_t window_id,
                                            const char* label, const char* node,
                                            const char* row_key) try {
  namespace log = platform::log;
  if (kind == nullptr || label == nullptr || node == nullptr) return nullptr;
  if (!platform::utf8::valid(kind)) return nullptr;
  auto& registry = ravu::native_view::registry();
  // The pointer is copied out under the lock and called after its release. The mutex is not
  // recursive, so a factory that itself calls `register_factory` or `is_registered` would deadlock
  // if the lock were still held.
  ravu::native_view::Factory factory = nullptr;
  {
    std::lock_guard lock(registry.mutex);
    auto found = registry.factories.find(std::string_view(kind));
    if (found != registry.factories.end()) factory = found->second;
  }
  if (factory == nullptr) {
    log::error(ravu::ui::kTarget, "native view kind is not registered", {{"kind", kind}});
    return nullptr;
  }
  void* widget = factory(window_id, label, node, row_key);
  if (widget == nullptr) {
    log::error(ravu::ui::kTarget, "native view factory failed",
               {{"kind", kind}, {"window_id", window_id}});
  }
  return widget;
} catch (...) {
  // A factory's fault must not cross into the native host.
  ravu::diagnostics::report_panic("native view factory", std::current_exception());
  return nullptr;
}
