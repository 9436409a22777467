#pragma once

#include <string_view>
#include <thread>

namespace platform {

// Names the thread as tools that list a process's threads show it, cut to the kernel's 15 bytes.
// Whoever owns the thread may call it, from any thread.
void name_thread(std::thread& thread, std::string_view name);

}  // namespace platform
