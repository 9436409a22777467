#pragma once

#include <expected>
#include <string>

#include "server/src/bucket/drafts.hpp"

namespace zarno::compose_view {

// A local file read into an attachment: a fresh random id, the file's name, its type by
// extension, its bytes as base64 and its size. Fails with the path and the system's description,
// with "no randomness for an attachment id", or when the file is over the attachment limit. Reads
// the file whole; call it off the event loop.
std::expected<server::bucket::DraftAttachmentInput, std::string> attachment(
    const std::string& path);

// A fresh attachment id: 16 random bytes in unpadded URL-safe base64; none without randomness.
std::optional<std::string> attachment_id();

}  // namespace zarno::compose_view
