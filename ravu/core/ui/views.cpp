/*
 * Registers views by name, refusing names that no window configures or that are taken, and stores
 * with each descriptor a callback that builds a window's dispatcher.
 */
#include <algorithm>

#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/view.hpp"

namespace ravu::ui {

Views::Views(std::shared_ptr<Inner> shared, std::optional<std::vector<std::string>> configured)
    : shared_(std::move(shared)), configured_(std::move(configured)) {}

std::expected<void, ViewError> Views::add(const ViewDescriptor& descriptor, ViewFactory factory) {
  const auto& name = descriptor.name;
  // Without a configured list, this check lets every name through.
  if (configured_ && std::ranges::find(*configured_, name) == configured_->end()) {
    return std::unexpected(ViewError(ViewError::Kind::unconfigured, name));
  }
  std::lock_guard lock(shared_->mutex);
  if (shared_->state.views.contains(name)) {
    return std::unexpected(ViewError(ViewError::Kind::duplicate, name));
  }
  // The callback is stored inside the `Inner` it refers to; a strong pointer would form a cycle
  // and keep it alive for good.
  auto shared = std::weak_ptr(shared_);
  shared_->state.views.emplace(
      name,
      Registration{&descriptor, [factory = std::move(factory), shared](ViewHandle handle) {
                     auto window = std::make_shared<NativeWindow>(handle.owner(), shared.lock());
                     return std::make_shared<const Dispatcher>(factory(handle, std::move(window)));
                   }});
  return {};
}

}  // namespace ravu::ui
