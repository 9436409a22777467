#include "platform/src/thread_name.hpp"

#include <string>

#include <pthread.h>

namespace platform {

void name_thread(std::thread& thread, std::string_view name) {
  constexpr std::size_t longest = 15;  // The kernel's limit, without the NUL.
  const std::string shown(name.substr(0, longest));
  pthread_setname_np(thread.native_handle(), shown.c_str());
}

}  // namespace platform
