/*
 * Makes strands on a runtime's event loop; without an argument, the running task supplies the
 * runtime.
 */
#include "platform/src/async/asio_bridge.hpp"

namespace platform::async::asio_bridge {

Strand make_strand(Runtime& runtime) { return asio::make_strand(runtime.core().io()); }

Strand make_strand() {
  return make_strand(async::detail::require_task("make_strand outside a task").runtime().owner());
}

}  // namespace platform::async::asio_bridge
