#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/normalize/normalized_message.hpp"
#include "server/src/provider/records.hpp"

namespace zarno::server {
class Bucket;
}

// The demonstration workspace: a fixed data set of two accounts and their mail, stored through
// the same ingest as mail pulled from a provider, messages that arrive on request, and a scale
// mode of large generated mail. Everything here is deterministic: fixed texts, fixed dates and
// index arithmetic, under reserved example and test domains only.
namespace zarno::server::demo {

// The two demo accounts, "personal" (JMAP) and "work" (IMAP), with their connection settings
// and placeholder password; no display name.
std::vector<AccountRecord> accounts();

// One correspondent of the data set, with its one conversation.
struct Contact {
  std::string address;
  std::string name;
  std::string subject;  // Of the conversation's first message.
  std::string body;     // Of the conversation's first message.
  // Where the conversation ends up: "inbox", "reading" or "records" (approved; the last two
  // routed there), "out" (screened out) or "pending" (a screener request).
  std::string view;
  std::string account;  // The demo account that receives it.
  std::uint32_t count = 0;
  // File name and media type of one attachment of the first message.
  std::optional<std::pair<std::string, std::string>> attachment;

  bool operator==(const Contact&) const = default;
};

// The 16 hand-written correspondents, in the data set's order.
std::vector<Contact> contacts();

// One message of the data set as the demo's provider delivers it: written by the correspondent
// when `from_contact`, else by the user to them, numbered `counter` among the account's
// messages, and carrying `thread_key` in its References field so that it files under that key.
provider::RawMessage raw_message(
    const AccountRecord& account, std::uint32_t counter, std::string_view message_id,
    std::string_view thread_key, const Contact& contact, bool from_contact,
    std::string_view subject, std::string_view body,
    const std::optional<std::pair<std::string, std::string>>& attachment, std::int64_t date);

// Replaces the content of the bucket at `path` with the demo workspace: resets it, stores the
// two accounts and then either the data set (147 messages in 54 conversations, with read marks,
// screener verdicts, routes, two conversations set aside for later and one renamed) or, given
// `scale`, that many generated messages (see seed_scale). Every step commits on its own, so a
// failure leaves what was done before it; the rules that the reset keeps run on every new
// message. The work runs on the runtime's blocking pool; only a task may await it. `progress`, when
// set, is called from there as seed_scale calls it.
async::Task<Result<void>> seed(std::string path, std::string key,
                               std::optional<std::uint64_t> scale,
                               std::function<void(std::uint64_t stored)> progress = {});

// Why a delivered message was not stored.
enum class ReceiveError { unreadable };

// Makes `raw` arrive in the personal account's Inbox of a seeded bucket, through the ingest of a
// pulled batch. Gives the ids of the messages stored as new: none when the text was known. Text
// that cannot be read as a message (such as parts nested too deeply) is not stored and fails with
// the kind ReceiveError::unreadable, "the message was not stored: " and the reason. Fails with
// "demo account has no cursor" on a bucket that was never seeded. Blocks the calling thread.
Result<std::vector<std::string>> receive(Bucket& bucket, std::string_view raw);

// Stores `count` generated messages of exactly 10,000 bytes of searchable text, spread over the
// 400 days before now over both accounts and 128 senders, one conversation each but for the
// merged pair scale-000002 and scale-000003; gives three quarters of the senders a verdict; and
// stores five messages with edge-case bodies. One message at a time, each in its own write, so
// memory stays flat whatever the count. Blocks the calling thread. `progress`, when set, hears the
// number of generated messages stored so far after every thousandth and after the last.
Result<void> seed_scale(Bucket& bucket, std::uint64_t count,
                        const std::function<void(std::uint64_t stored)>& progress = {});

// How many senders the generated messages of seed_scale come from: message `number` is sent by
// sender `number % kScaleSenders`.
inline constexpr std::uint64_t kScaleSenders = 128;
// The id of generated message `number`, which also names its conversation.
std::string scale_message_id(std::uint64_t number);
// The address of generated sender `sender`.
std::string scale_sender(std::uint64_t sender);

// The record that the edge-case messages of seed_scale are made from, with the id `id`.
NormalizedMessage stress_message(std::string_view id);

}  // namespace zarno::server::demo
