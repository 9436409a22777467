#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/async/notify.hpp"

namespace zarno::server {

// The file system's canonical absolute form of a bucket path (links and dot segments resolved);
// for a file that does not exist yet, its folder's canonical form with the file's name; the path
// unchanged when neither can be computed. Everyone who names a bucket by path for
// change notification goes through it. Any thread may call it.
std::string canonical_bucket_path(std::string_view path);

// Wakes every armed wait on the notifier of the bucket at `path`, a canonical path; does nothing
// without a path or without a live subscriber, and prunes a dead entry it meets. Never fails; any
// thread may call it.
void notify_bucket_changed(std::optional<std::string_view> path);

// The change notifier shared by every subscriber of the bucket at `path`. The process-wide
// registry holds it weakly, so it lives while some subscriber holds it. Any thread may call it.
std::shared_ptr<platform::async::Notifier> subscribe_bucket_changes(std::string_view path);

}  // namespace zarno::server
