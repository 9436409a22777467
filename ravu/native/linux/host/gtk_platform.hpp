#pragma once

#include <memory>

#include "platform/src/error.hpp"
#include "ravu/core/host/platform.hpp"
#include "ravu/core/host/run.hpp"

// The framework's host bridge over the GTK host of this library.
namespace ravu::native {

// The native host layer as the run routine sees it: the GTK application, windows, pages, batches
// and the badge, each reached on the GTK main thread as the host requires.
std::shared_ptr<host::NativePlatform> gtk_platform();

// The run routine on the GTK host: the application's main calls it once, on the thread that
// becomes the GTK main thread.
Result<void> run(host::RunOptions options);

}  // namespace ravu::native
