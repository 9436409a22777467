#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "server/src/bucket/drafts.hpp"

namespace zarno::compose_view {

// The largest file the compose window attaches, whether chosen, pasted or dropped: a file is held
// in memory whole and again as base64 text until the message is saved or sent. The editor page
// learns it from its seed and reads no larger file; the body's web node reads no more of an image
// pasted from the desktop's clipboard.
inline constexpr std::uint64_t kAttachmentLimit = 25ull * 1024 * 1024;

// Why a file was not attached: the words, and whether it was over the attachment limit (which the
// compose window says beside its files) rather than unreadable.
struct Unattached {
  std::string text;
  bool over_limit = false;
};

// A local file read into an attachment: a fresh random id, the file's name, its type by
// extension, its bytes as base64 and its size. Fails with the path and the system's description,
// with "no randomness for an attachment id", or when the file is over the attachment limit. Reads
// the file whole; call it off the event loop.
std::expected<server::bucket::DraftAttachmentInput, Unattached> attachment(const std::string& path);

// A fresh attachment id: 16 random bytes in unpadded URL-safe base64; none without randomness.
std::optional<std::string> attachment_id();

}  // namespace zarno::compose_view
