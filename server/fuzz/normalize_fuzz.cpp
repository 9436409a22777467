// Feeds arbitrary bytes to the normaliser as a pulled message, and looks up its parts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/src/normalize/normalize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarno::server;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  provider::ProviderMetadata metadata;
  metadata.folders = {{"INBOX", "inbox"}};
  metadata.provider_ref = provider::Imap{"INBOX", 1, 1};
  const auto message = normalize({"fuzz", "me@example.com"}, metadata, raw, {"me@example.com"});
  // Input that normalize refuses is no finding.
  if (message) {
    for (const auto& attachment : message->attachments) {
      // The id must be numeric, since std::stoul throws on other text and ends the run, and must
      // lead back to a part of the same bytes; an error or an empty result traps.
      const auto part = find_message_part(raw, std::stoul(attachment.part_id));
      if (!part || !part->has_value()) __builtin_trap();
    }
  }
  return 0;
}
