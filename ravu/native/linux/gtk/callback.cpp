/*
 * Records the exception in flight as a panic, then rethrows it locally to read its message for the
 * log.
 */
#include "ravu/native/linux/gtk/callback.hpp"

#include <typeinfo>

#include "ravu/core/diagnostics/recorder.hpp"

namespace ravu::gtk {

void report_callback_exception(const char* where) noexcept {
  diagnostics::report_panic(where, std::current_exception());
  try {
    // A bare rethrow needs an exception in flight, so call this only while one is being handled;
    // otherwise the process terminates.
    throw;
  } catch (const std::exception& error) {
    g_critical("[ravu] %s: uncaught exception: %s", where, error.what());
  } catch (...) {
    g_critical("[ravu] %s: uncaught exception", where);
  }
}

}  // namespace ravu::gtk
