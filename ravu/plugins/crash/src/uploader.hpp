#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "ravu/plugins/crash/src/reporter.hpp"

namespace platform::http::client {
class Client;
}

// The uploader: a detached thread "ravu-crash-upload" with its own single-threaded runtime and
// HTTP client, which posts the pending reports oldest first and deletes those the service took or
// refused. A busy (429) or failing (5xx) service, and a failed connection, end the pass and keep
// the rest for a later one.
namespace ravu::plugins::crash {

// The most pending reports kept at the start of a pass; older ones are deleted unsent.
inline constexpr std::size_t pending_limit = 16;

// Starts the thread; it waits `delay`, makes one pass, then one more per wake-up until the sender
// goes. Gives the sender, or the error of the thread's start.
Result<std::unique_ptr<WakeSender>> spawn_uploader(std::filesystem::path crash_dir,
                                                   std::string events_url, std::string ingest_key,
                                                   std::chrono::milliseconds delay);

// One pass over the pending reports.
async::Task<void> upload_pending(const platform::http::client::Client& client,
                                 std::filesystem::path crash_dir, std::string events_url,
                                 std::string ingest_key);

}  // namespace ravu::plugins::crash
