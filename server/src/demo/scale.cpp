/*
 * Fills a bucket with any number of generated messages plus a few with unusual bodies, and lets a
 * single raw message arrive as if a provider had delivered it. Generated messages are built one by
 * one from their number, which decides account, sender, subject, date and handle, and are stored
 * directly as normalized records. An arriving message instead goes through the ingest as a pull of
 * one, and its attachments are then kept in the bucket. Both paths read the clock once and depend
 * on the order of the demo accounts.
 */
#include <chrono>
#include <format>
#include <set>

#include "platform/src/async/clock.hpp"
#include "platform/src/text.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/data_set.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/ingest.hpp"

namespace zarno::server::demo {
namespace {

constexpr std::int64_t kScaleSpan = 400 * 24 * 3600;
constexpr std::size_t kScaleBodySize = 10000;
// The trailing space keeps the words apart when the phrase is repeated.
constexpr std::string_view kScalePhrase = "deterministic searchable scale mail body ";
// Equal to kBaseTime in data_set.hpp. The stress messages keep this date, whereas the generated
// ones move with the clock.
constexpr std::int64_t kStressDate = 1788134400;
constexpr std::string_view kStressSender = "stress@scale.test";
// Shared by the "cid:" link in the HTML and the attachment it refers to; the two must be identical
// for the image to be found.
constexpr std::string_view kInlineContentId = "scale-inline1@stress.test";

// Rounds down, not towards zero: half a second before the epoch becomes -1 and fails, where a
// plain cast would give 0 and pass.
Result<std::int64_t> unix_now() {
  const auto since_epoch = async::system_clock()->system_now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  if (seconds < 0) return fail("system time is before the Unix epoch");
  return seconds;
}

// The provider's handle of generated message `number` of `account`, as the account's kind of
// provider names it: without one the service could never take the message to the trash.
provider::ProviderRef scale_handle(const AccountRecord& account, std::string_view message_id,
                                   std::uint64_t number) {
  // One is added because IMAP numbers messages from 1, while `number` starts at 0.
  if (account.provider == ProviderKind::imap) {
    return provider::Imap{"INBOX", static_cast<std::uint32_t>(number + 1), 1};
  }
  return provider::Jmap{std::string(message_id)};
}

// For number 0 the opening is 54 characters and the phrase 41, so 243 repeats reach 10017 and the
// resize cuts 17, possibly in mid-word. The reserve leaves room for that one overshoot.
std::string scale_body(std::uint64_t number) {
  std::string body = std::format("ordinaryfixturesearch bodyonlyfixturesentinel index {} ", number);
  body.reserve(kScaleBodySize + kScalePhrase.size());
  while (body.size() < kScaleBodySize) body += kScalePhrase;
  body.resize(kScaleBodySize);
  return body;
}

// Requires a `count` above zero and both accounts in `demo_accounts`. Dates run backwards evenly:
// with a count of 4 the messages lie 0, 100, 200 and 300 days before `now`, so none reaches the
// full 400. As 128 is even, `number` and its sender have the same parity, and the sender's domain
// always names the receiving account.
NormalizedMessage scale_message(std::uint64_t number, std::uint64_t count, std::int64_t now,
                                std::span<const AccountRecord> demo_accounts) {
  const auto& account = demo_accounts[number % 2];
  const auto sender = number % kScaleSenders;
  auto message_id = scale_message_id(number);
  // 128-bit arithmetic: number times the span overflows 64 bits for no realistic count, but
  // costs nothing to rule out.
  const auto offset =
      static_cast<std::int64_t>(static_cast<unsigned __int128>(number) * kScaleSpan / count);
  // `message_id` is copied into the first field, not moved, because the thread tag and the handle
  // still read it further down.
  NormalizedMessage message{
      .message_id = message_id,
      .account = account.name,
      .from_addr = scale_sender(sender),
      .from_name = std::format("Scale Sender {}", sender),
      .to_addrs = {account.email},
      .subject = std::format("Scale message {} lane {}", number, number % 32),
      .date = now - offset,
      .body_text = scale_body(number),
      .blocked_images = 0,
      .raw_size = kScaleBodySize,
      .tags = {"account:" + account.name, "dir:received", "role:inbox", "thread:" + message_id},
      .provider_ref = scale_handle(account, message_id, number),
  };
  return message;
}

std::vector<NormalizedMessage> stress_messages() {
  // Absent values, in contrast to the next message, whose bodies are present but empty.
  auto null_body = stress_message("scale-stress-null");
  null_body.date.reset();
  null_body.body_text.reset();
  null_body.body_html.reset();
  null_body.blocked_images.reset();

  auto empty_body = stress_message("scale-stress-empty");
  empty_body.body_text = "";
  empty_body.body_html = "";

  // One character over 4 MiB inside the paragraph, 4,194,312 bytes with its tags.
  auto huge_html = stress_message("scale-stress-huge-html");
  huge_html.body_html = "<p>" + std::string(4 * 1024 * 1024 + 1, 'h') + "</p>";

  auto inline_image = stress_message("scale-stress-mime-cid");
  inline_image.body_html = std::format("<img src=\"cid:{}\">", kInlineContentId);
  // Appended, since the tags set by `stress_message` carry the account and the thread.
  inline_image.tags.insert(inline_image.tags.end(), {"has:attachment", "has:image"});
  inline_image.attachments = {
      Attachment{"2", "scale-fixture.pdf", "application/pdf", 4096, "attachment", std::nullopt},
      Attachment{"3", std::nullopt, "image/png", 1, "inline", std::string(kInlineContentId)},
  };

  // Embeds image data in two places, an image source and a CSS background, without any attachment.
  auto data_image = stress_message("scale-stress-data-image");
  data_image.body_html =
      "<img src=\"data:image/png;base64,eA==\">"
      "<div style=\"background:url('data:image/gif;base64,eQ==')\"></div>";
  data_image.raw_size = data_image.body_html->size();

  std::vector<NormalizedMessage> messages;
  // Goes through pointers because the elements of a braced list are const and could only be
  // copied, the 4 MiB body included.
  for (auto* message : {&null_body, &empty_body, &huge_html, &inline_image, &data_image}) {
    messages.push_back(std::move(*message));
  }
  return messages;
}

}  // namespace

Result<std::vector<std::string>> receive(Bucket& bucket, std::string_view raw) {
  // A copy, as the vector returned by `accounts` is gone at the end of the statement.
  const auto account = accounts().front();
  const auto revision = TRY(bucket.replica_revision());
  auto cursor = TRY(bucket.sync_state(account.name));
  if (!cursor) return fail("demo account has no cursor");
  const auto now = TRY(unix_now());

  const provider::Folder inbox{"Inbox", "inbox"};
  provider::Pull pull;
  // The date is the time of arrival, whatever the text's own header says, and the revision goes
  // into the handle.
  pull.messages.push_back(provider::RawMessage{
      .metadata = {.date = now,
                   .folders = {inbox},
                   .provider_ref = provider::Jmap{std::format("demo-arrival-{}", revision)}},
      .raw = std::string(raw),
  });
  pull.folders = {inbox};
  // The stored cursor is handed back as it was, since no provider has issued a newer one.
  pull.cursor = *std::move(cursor);
  const std::set<std::string> own_addresses{text::ascii_lower(account.email)};
  auto outcome = TRY(apply_pull(bucket, MailAccount{account.name, account.email}, std::move(pull),
                                own_addresses, revision));
  // The pull holds one message, so the first skipped entry is the reason for this one.
  if (!outcome.skipped.empty()) {
    return fail(ReceiveError::unreadable,
                std::format("the message was not stored: {}", outcome.skipped.front()));
  }
  // No provider holds the message, so its attachments are kept as the seeded ones are.
  std::vector<Retained> parts;
  for (const auto& id : outcome.new_message_ids) TRY(collect_attachments(id, raw, parts));
  for (const auto& [message_id, part_id, content] : parts) {
    TRY(bucket.retain_attachment(message_id, part_id, std::as_bytes(std::span(content))));
  }
  // The move is spelled out because a return moves only whole local variables implicitly, not a
  // member of one.
  return std::move(outcome.new_message_ids);
}

Result<void> seed_scale(Bucket& bucket, std::uint64_t count,
                        const std::function<void(std::uint64_t stored)>& progress) {
  // Read once, so that all dates are measured from the same moment.
  const auto now = TRY(unix_now());
  const auto demo_accounts = accounts();
  for (std::uint64_t number = 0; number < count; ++number) {
    TRY(bucket.upsert_pulled(scale_message(number, count, now, demo_accounts)));
    // A count of 2500 reports 1000, 2000 and 2500; a count of 2000 reports its end just once, as
    // one condition covers both cases. With a count of 0 nothing is reported.
    if (progress && ((number + 1) % 1000 == 0 || number + 1 == count)) progress(number + 1);
  }
  // Of the 128 senders, 32 stay without a verdict, 32 are screened out and 64 let in. This does
  // not depend on `count`, so senders without a message get theirs too.
  for (std::uint64_t sender = 0; sender < kScaleSenders; ++sender) {
    switch (sender % 4) {
      case 0: break;
      case 1: TRY(bucket.set_verdict(scale_sender(sender), model::Verdict::out)); break;
      default: TRY(bucket.set_verdict(scale_sender(sender), model::Verdict::in));
    }
  }
  // Message 3 exists only from a count of 4. The ids are written out and must match the format of
  // `scale_message_id`. The pair spans both accounts, 2 being personal and 3 work.
  if (count > 3) TRY(bucket.merge_thread("scale-000003", "scale-000002"));
  for (auto& message : stress_messages()) TRY(bucket.upsert_pulled(std::move(message)));
  return {};
}

// Six digits are a minimum, not a limit: number 1000000 gets seven, and from there on ids no
// longer sort as text in numeric order.
std::string scale_message_id(std::uint64_t number) { return std::format("scale-{:06}", number); }

// The parity rule must stay the same as the account choice in `scale_message`, or senders would
// carry the other account's name.
std::string scale_sender(std::uint64_t sender) {
  return std::format("scale-sender-{:03}@{}.scale.test", sender,
                     sender % 2 == 0 ? "personal" : "work");
}

// The plain base that each stress variant alters: a text body, no HTML and a thread of its own.
// The 0 passed for the handle has no effect, because the personal account is JMAP and its handle
// is made from the id.
NormalizedMessage stress_message(std::string_view id) {
  const auto personal = accounts().front();
  return NormalizedMessage{
      .message_id = std::string(id),
      .account = personal.name,
      .from_addr = std::string(kStressSender),
      .from_name = "Scale Stress",
      .to_addrs = {personal.email},
      .subject = std::format("Scale stress {}", id),
      .date = kStressDate,
      .body_text = std::format("stressfixturesearch {}", id),
      .blocked_images = 0,
      .raw_size = 0,
      .tags = {"account:" + personal.name, "dir:received", "role:inbox",
               "thread:" + std::string(id)},
      .provider_ref = scale_handle(personal, id, 0),
  };
}

}  // namespace zarno::server::demo
