#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/provider/records.hpp"

// The plain records that the bucket's readers and writers exchange. Values, usable from any
// thread.
namespace zarno::server {

// One stored message in full, as its reader shows it.
struct MessageDetail {
  std::string message_id;
  std::string account;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> delivered_to;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;
  std::int64_t raw_size = 0;
  std::optional<std::string> thread;
  // False once the body was dropped to save space.
  bool body_available = false;

  bool operator==(const MessageDetail&) const = default;
};

// One message of a conversation as the conversation view shows it, with the conversation's state.
struct ThreadMessage {
  std::string message_id;
  std::optional<std::string> subject;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::optional<std::int64_t> date;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> delivered_to;
  std::optional<std::string> state;
  std::optional<std::string> until;
  bool body_available = false;

  bool operator==(const ThreadMessage&) const = default;
};

// A stored message that has a provider handle.
struct ProviderMessage {
  std::string message_id;
  provider::ProviderRef provider_ref;
  std::optional<std::string> ingested_at;

  bool operator==(const ProviderMessage&) const = default;
};

// One unread conversation to announce: a message of it, its sender (the display name, else the
// address) and its subject.
struct Notice {
  std::string message_id;
  std::optional<std::string> sender;
  std::optional<std::string> subject;

  bool operator==(const Notice&) const = default;
};

// A provider folder of an account, with its special role if it has one.
struct FolderEntry {
  std::string name;
  std::optional<std::string> role;

  bool operator==(const FolderEntry&) const = default;
};

// A provider's flag for the message with that handle.
struct ProviderFlag {
  provider::ProviderRef provider_ref;
  bool value = false;
};

// A pin on a message of a conversation, with who set it.
struct PinEntry {
  std::string message_id;
  std::string source;

  bool operator==(const PinEntry&) const = default;
};

// The stored value and version that a compare-and-set found in place of the expected version.
struct VersionConflict {
  std::optional<std::string> current;
  std::string version;

  bool operator==(const VersionConflict&) const = default;
};

// The bytes a bucket holds in each retention class.
struct StorageUsage {
  std::int64_t metadata_bytes = 0;
  std::int64_t body_bytes = 0;
  std::int64_t attachment_bytes = 0;

  bool operator==(const StorageUsage&) const = default;

  static constexpr auto fields =
      json::fields(json::field("metadata_bytes", &StorageUsage::metadata_bytes),
                   json::field("body_bytes", &StorageUsage::body_bytes),
                   json::field("attachment_bytes", &StorageUsage::attachment_bytes));
};

// A message body to keep again after it was cleared.
struct RetainedBody {
  std::string message_id;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;
};

}  // namespace zarno::server
