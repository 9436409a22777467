/*
 * Fills a bucket with demo mail. seed hands the work to async::blocking, where seed_now opens and
 * resets the bucket and stores the accounts; given a scale, it leaves the rest to seed_scale.
 * Otherwise build_data_set turns the contacts into raw messages and notes which count as read and
 * which attachments to keep, and each account's messages go through a mock provider into
 * apply_pull. store_user_state runs last, since it refers to messages by the ids pulled before.
 * Ids, dates and texts follow from the order of the contacts, so reordering them changes the set.
 */
#include <algorithm>
#include <format>
#include <map>
#include <set>

#include "platform/src/async/blocking.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/data_set.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/ingest.hpp"
#include "server/src/normalize/mime.hpp"
#include "server/src/provider/mock_provider.hpp"

namespace zarno::server::demo {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kTwoDays = 2 * 24 * kHour;
// 1095 days are three years of 365 days, or 94,608,000 seconds. thread_shift's result is
// subtracted from a date in seconds, so it moves a conversation into the past.
constexpr std::int64_t kTicketShift = 1095 * 24 * kHour;
constexpr std::int64_t kReceiptShift = 400 * 24 * kHour;

// What one run gathers before it stores anything but the accounts.
struct DataSet {
  std::map<std::string, std::vector<provider::RawMessage>> messages;  // By account name.
  std::vector<std::string> first_messages;                            // One per conversation.
  std::vector<std::string> read;
  std::vector<Retained> retained;
};

// Steps over whole UTF-8 characters, so the cut never falls inside one. A name that trims to
// nothing gives an empty string.
std::string first_word(std::string_view name) {
  const auto words = text::trim(name);
  std::size_t end = 0;
  while (end < words.size()) {
    const auto decoded = utf8::decode(words.substr(end));
    if (text::is_white_space(decoded.scalar)) break;
    end += decoded.length;
  }
  return std::string(words.substr(0, end));
}

// Drops each leading "Re: " before adding one, so "Re: Re: Lunch" and "Lunch" both give "Re:
// Lunch". The match is exact: "RE: Lunch" becomes "Re: RE: Lunch".
std::string reply_subject(std::string_view subject) {
  while (subject.starts_with("Re: ")) subject.remove_prefix(4);
  return std::format("Re: {}", subject);
}

// The text of message `position` of the conversation at `index`, by who writes it.
std::string message_body(const Contact& contact, std::size_t index, std::uint32_t position) {
  // Moves each conversation seven places on in the text lists: position 1 gives turn 1 at index 0
  // and turn 8 at index 1. The remainder keeps the lookup in range, provided the lists are not
  // empty.
  const auto turn = position + 7 * index;
  if (position % 2 == 0) {
    const std::string_view text =
        position == 0 ? std::string_view(contact.body) : kFollowUps[turn % kFollowUps.size()];
    return std::format("{}\n\nBest,\n{}", text, contact.name);
  }
  // Odd positions are the user's, in step with from_contact in build_data_set. The quote is the
  // contact's opening body even when a follow-up came in between.
  const auto reply = replace_all(std::string(kReplies[turn % kReplies.size()]), "{first}",
                                 first_word(contact.name));
  return std::format("{}\n\nOn the previous message, {} wrote:\n> {}", reply, contact.name,
                     contact.body);
}

std::int64_t thread_shift(const Contact& contact) {
  if (contact.address == kTicketSender) return kTicketShift;
  if (contact.address == kReceiptSender) return kReceiptShift;
  return 0;
}

Result<DataSet> build_data_set(std::span<const AccountRecord> demo_accounts) {
  DataSet data;
  // Runs on across conversations and accounts, so message ids do not repeat: after a first
  // conversation of two messages, the second one, t02, starts at m003.
  std::uint32_t counter = 1;
  const auto list = all_contacts();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const auto& contact = list[index];
    const auto thread_key = std::format("t{:02}", index + 1);
    const auto account = std::ranges::find(demo_accounts, contact.account, &AccountRecord::name);
    if (account == demo_accounts.end()) {
      // Ends the whole build. seed_now builds the set before the first pull, so no message has
      // been stored by then.
      return fail(std::format("unknown demo account {}", quoted(contact.account)));
    }
    const auto base = kBaseTime - static_cast<std::int64_t>(index) * kTwoDays;
    for (std::uint32_t position = 0; position < contact.count; ++position) {
      const auto message_id = std::format("m{:03}", counter);
      const bool from_contact = position % 2 == 0;
      const auto subject = position == 0 ? contact.subject : reply_subject(contact.subject);
      if (position == 0) data.first_messages.push_back(message_id);
      // The user's own messages count as read, and so do those whose counter divides by 3. In a
      // first conversation of three, m001 stays unread, m002 is the user's and m003 divides by 3.
      if (!from_contact || counter % 3 == 0) data.read.push_back(message_id);
      // Messages lie an hour apart, the last one an hour before base. Three messages at index 2
      // without a shift get kBaseTime less four days, then less 3, 2 and 1 hours.
      const auto date = base - static_cast<std::int64_t>(contact.count - position) * kHour -
                        thread_shift(contact);
      const auto attachment = position == 0 ? contact.attachment : std::nullopt;
      auto message = raw_message(*account, counter, message_id, thread_key, contact, from_contact,
                                 subject, message_body(contact, index, position), attachment, date);
      // Must come before the move on the next line, which gives message.raw away.
      if (attachment) TRY(collect_attachments(message_id, message.raw, data.retained));
      data.messages[account->name].push_back(std::move(message));
      ++counter;
    }
  }
  return data;
}

provider::SyncCursor demo_cursor(const AccountRecord& account) {
  if (account.provider == ProviderKind::jmap) {
    return {provider::JmapCursor{"demo", 0, true, true, true}};
  }
  return {provider::ImapCursor{{}, true}};
}

Result<void> pull_account(Bucket& bucket, const AccountRecord& account,
                          std::vector<provider::RawMessage> messages,
                          const std::set<std::string>& own_addresses) {
  provider::MockProvider mock(std::move(messages), demo_cursor(account));
  TRY(bucket.sync_state(account.name));
  const auto revision = TRY(bucket.replica_revision());
  TRY(apply_pull(bucket, MailAccount{account.name, account.email}, mock.pull(), own_addresses,
                 revision));
  return {};
}

// The state a user would have made: retained contents, read marks, verdicts, routes, two
// conversations set aside and one renamed.
Result<void> store_user_state(Bucket& bucket, const DataSet& data) {
  for (const auto& [message_id, part_id, content] : data.retained) {
    TRY(bucket.retain_attachment(message_id, part_id, std::as_bytes(std::span(content))));
  }
  for (const auto& message_id : data.read) TRY(bucket.mark_seen(message_id));
  for (const auto& contact : all_contacts()) {
    // A pending contact gets neither a verdict nor a route.
    if (contact.view == "pending") continue;
    if (contact.view == "out") {
      TRY(bucket.set_verdict(contact.address, model::Verdict::out));
      continue;
    }
    // Every view left at this point means in; only reading and records also take a route, which
    // has the view's own name.
    TRY(bucket.set_verdict(contact.address, model::Verdict::in));
    if (contact.view == "reading" || contact.view == "records") {
      TRY(bucket.set_route(contact.address, contact.view));
    }
  }
  // Indexes into first_messages, which match the contact order only while no contact has a count
  // of 0. With fewer than three entries, at() throws instead of returning an error.
  for (const auto index : {0U, 2U}) {
    const auto thread = TRY(bucket.resolved_thread_for_message(data.first_messages.at(index)));
    TRY(bucket.set_thread_state(thread, "later", std::nullopt, std::nullopt));
  }
  // build_data_set gives the key t03 to index 2, the second of the conversations set aside above.
  return bucket.set_thread_name("t03", "Health follow-up");
}

Result<void> seed_now(const std::string& path, const std::string& key,
                      std::optional<std::uint64_t> scale,
                      const std::function<void(std::uint64_t)>& progress) {
  const auto demo_accounts = accounts();
  auto bucket = TRY(Bucket::open(path, key));
  TRY(bucket.reset());
  // Iterates over copies, so the display name set here does not reach demo_accounts.
  for (auto account : demo_accounts) {
    // The name shown as the sender of the mail the user writes, which the account's first
    // identity takes: the person's own, never the account's label.
    account.display_name = std::string(kUserName);
    TRY(bucket.upsert_account(account));
  }
  // Tests whether a scale was given, not its value, so 0 also takes this path. progress is used
  // only here.
  if (scale) return seed_scale(bucket, *scale, progress);

  std::set<std::string> own_addresses;
  // Gathered from all accounts before the first pull, so that each pull knows the addresses of the
  // others too.
  for (const auto& account : demo_accounts) own_addresses.insert(text::ascii_lower(account.email));
  auto data = TRY(build_data_set(demo_accounts));
  for (const auto& account : demo_accounts) {
    // Taking the node out of the map lets its messages be moved; an account without messages gives
    // an empty node. The rest of data stays whole for store_user_state.
    auto messages = data.messages.extract(account.name);
    if (messages.empty()) {
      return fail(std::format("demo account {} has no messages", quoted(account.name)));
    }
    TRY(pull_account(bucket, account, std::move(messages.mapped()), own_addresses));
  }
  return store_user_state(bucket, data);
}

}  // namespace

Result<void> collect_attachments(std::string_view message_id, std::string_view raw,
                                 std::vector<Retained>& retained) {
  auto parsed = mime::parse(raw);
  if (!parsed) return fail("demo attachment message did not parse");
  auto parts = mime::number_parts(parsed->get());
  if (!parts) return fail("demo attachment message did not parse");
  // The part id is the place in the full list, counting parts that are not attachments, so ids may
  // have gaps: a lone attachment at index 2 gets "2".
  for (std::size_t index = 0; index < parts->size(); ++index) {
    if (!(*parts)[index].attachment) continue;
    // Read from the one parse: parsing the message again for each part made many parts cost
    // the square of their number.
    retained.push_back({std::string(message_id), std::format("{}", index),
                        mime::decoded_content((*parts)[index].object)});
  }
  return {};
}

provider::RawMessage raw_message(
    const AccountRecord& account, std::uint32_t counter, std::string_view message_id,
    std::string_view thread_key, const Contact& contact, bool from_contact,
    std::string_view subject, std::string_view body,
    const std::optional<std::pair<std::string, std::string>>& attachment, std::int64_t date) {
  const auto from = from_contact ? std::format("{} <{}>", contact.name, contact.address)
                                 : std::format("{} <{}>", kUserName, account.email);
  const std::string_view to = from_contact ? account.email : contact.address;
  // No blank line ends the headers yet, so fields for the view can still follow; both attachment
  // branches write it. References holds the thread key, the same for each message of a
  // conversation, the first included.
  std::string raw =
      std::format("From: {}\r\nTo: {}\r\nSubject: {}\r\nMessage-ID: <{}>\r\nReferences: <{}>\r\n",
                  from, to, subject, message_id, thread_key);
  if (contact.view == "reading") {
    raw += "List-Id: Demo list <reading.lists.example>\r\n";
    raw += "List-Unsubscribe: <https://lists.demo.test/unsubscribe>\r\n";
  } else if (contact.view == "records") {
    raw += "Auto-Submitted: auto-generated\r\n";
  }
  if (attachment) {
    const auto& [filename, media_type] = *attachment;
    raw += std::format(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=demo\r\n\r\n"
        "--demo\r\nContent-Type: text/plain\r\n\r\n{}\r\n"
        "--demo\r\nContent-Type: {}\r\nContent-Disposition: attachment; filename={}\r\n\r\n"
        "demo attachment\r\n--demo--\r\n",
        body, media_type, filename);
  } else {
    raw += std::format("\r\n{}\r\n", body);
  }

  provider::ProviderRef provider_ref = provider::Jmap{std::string(message_id)};
  if (account.provider == ProviderKind::imap) {
    // The counter rises over the whole run, so no two messages in a mailbox share it.
    provider_ref = provider::Imap{from_contact ? "INBOX" : "Sent", counter, 1};
  }
  auto folder =
      from_contact ? provider::Folder{"Inbox", "inbox"} : provider::Folder{"Sent", "sent"};
  // Unseen even for messages listed as read: store_user_state marks those after the pull.
  return provider::RawMessage{
      .metadata = {.date = date,
                   .folders = {std::move(folder)},
                   .provider_ref = std::move(provider_ref),
                   .seen = false,
                   .pinned = false},
      .raw = std::move(raw),
  };
}

async::Task<Result<void>> seed(std::string path, std::string key,
                               std::optional<std::uint64_t> scale,
                               std::function<void(std::uint64_t stored)> progress) {
  // The closure owns the strings and the callback, so the references seed_now takes stay valid
  // while it runs.
  co_return co_await async::blocking(
      [path = std::move(path), key = std::move(key), scale, progress = std::move(progress)] {
        return seed_now(path, key, scale, progress);
      });
}

}  // namespace zarno::server::demo
