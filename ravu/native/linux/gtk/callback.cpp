#include "ravu/native/linux/gtk/callback.hpp"

#include <typeinfo>

namespace ravu::gtk {

void report_callback_exception(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    g_critical("[ravu] %s: uncaught exception: %s", where, error.what());
  } catch (...) {
    g_critical("[ravu] %s: uncaught exception", where);
  }
}

}  // namespace ravu::gtk
