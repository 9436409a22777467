/*
 * Sends a message through a JMAP account in a fixed order of requests. The message is rendered,
 * the session opened, and the sending identity and the Drafts and Sent mailboxes looked up. Then
 * attachments are uploaded, the email is created as a draft and a submission is made for it. Each
 * step needs ids from earlier ones, and the first failure ends the whole send. The helpers build
 * the JSON pieces: addresses, body parts, attachment entries and the envelope.
 */
#include "server/src/provider/jmap/send.hpp"

#include <format>

#include "platform/src/text.hpp"
#include "server/src/provider/jmap/session.hpp"
#include "server/src/provider/jmap/write_back.hpp"

namespace zarno::server::provider::jmap {
namespace {

json::Array strings(std::initializer_list<std::string_view> list) {
  json::Array array;
  for (auto item : list) array.emplace_back(json::String(item));
  return array;
}

// Each listed recipient is split into an optional name and an address; "name" is left out, not set
// to null, when there is none.
json::Array addresses(const std::vector<std::string>& list) {
  json::Array array;
  for (const auto& listed : list) {
    auto [name, address] = recipient(listed);
    json::Object entry;
    entry["email"] = json::String(address);
    if (name) entry["name"] = json::String(*name);
    array.emplace_back(std::move(entry));
  }
  return array;
}

json::Object text_value(const std::string& text) {
  json::Object value;
  value["value"] = json::String(text);
  value["isTruncated"] = false;
  return value;
}

// `part_id` must equal a key of the bodyValues object, as that is how the server finds the part's
// text; body_of uses "text" and "html" on both sides.
json::Object part(std::string_view type, std::string_view part_id) {
  json::Object object;
  object["type"] = json::String(type);
  object["partId"] = json::String(part_id);
  return object;
}

bool same_address(std::string_view a, std::string_view b) {
  return a.size() == b.size() && platform::text::ascii_lower(a) == platform::text::ascii_lower(b);
}

// The message's body structure and values without its attachments.
std::pair<json::Object, json::Object> body_of(const OutgoingMessage& message) {
  json::Object values;
  values["text"] = text_value(message.body_text);
  if (!message.body_html) return {part("text/plain", "text"), std::move(values)};
  values["html"] = text_value(*message.body_html);
  json::Object structure;
  structure["type"] = "multipart/alternative";
  // The plain text comes first because multipart/alternative lists its versions from least to most
  // preferred, so a reader that can show HTML picks the last.
  structure["subParts"] =
      json::Array{json::Value(part("text/plain", "text")), json::Value(part("text/html", "html"))};
  return {std::move(structure), std::move(values)};
}

// Posts one attachment and returns the body part that refers to the stored blob. The parameters
// are taken by value, so the coroutine keeps its own copies while it is suspended.
async::Task<Result<json::Object>> upload(HttpClient client, Connection connection,
                                         OutgoingAttachment attachment) {
  // The type becomes a request header further down, so a value that can't stand in one is turned
  // away before any request is made.
  if (!http::is_field_value(attachment.content_type)) {
    co_return fail(std::format("attachment {} has a content type that cannot stand in a header",
                               quoted(attachment.filename)));
  }
  std::string target = connection.session.upload_url;
  const std::string account = encode(connection.account_id);
  // Fills in each "{accountId}" of the URL template; 11 is the length of that placeholder. The
  // search goes on behind the inserted id, so inserted text is never scanned again.
  for (auto at = target.find("{accountId}"); at != std::string::npos;
       at = target.find("{accountId}", at + account.size())) {
    target.replace(at, 11, account);
  }
  http::client::Request request{.method = "POST", .url = CO_TRY(http::Url::parse(target))};
  request.headers.set("Authorization", connection.authorization);
  request.headers.set("Content-Type", attachment.content_type);
  // Only the content is moved out; the type and file name are still needed for the entry below.
  request.body = std::move(attachment.content);
  const auto body = CO_TRY(co_await exchange(std::move(client), std::move(request)));
  auto uploaded = json::read<Upload>(body);
  if (!uploaded) co_return fail(uploaded.error().context("decode JMAP upload"));
  json::Object entry;
  entry["blobId"] = json::String(uploaded->blob_id);
  entry["type"] = json::String(attachment.content_type);
  entry["name"] = json::String(attachment.filename);
  entry["disposition"] = "attachment";
  co_return entry;
}

// Blind copies reach their recipients through the envelope alone: the Email that the server
// transmits carries no Bcc field, or every recipient would see them. The stored copy keeps it.
json::Object envelope(const OutgoingMessage& message) {
  const auto party = [](const std::string& address) {
    json::Object entry;
    entry["email"] = json::String(address);
    entry["parameters"] = nullptr;
    return json::Value(std::move(entry));
  };
  json::Array recipients;
  for (const auto* list : {&message.to, &message.cc, &message.bcc}) {
    // Display names are dropped, since the envelope carries bare addresses. To, Cc and Bcc all end
    // up in one list.
    for (const auto& entry : *list) recipients.push_back(party(recipient(entry).address));
  }
  json::Object envelope;
  envelope["mailFrom"] = party(message.from_email);
  envelope["rcptTo"] = std::move(recipients);
  return envelope;
}

}  // namespace

async::Task<Result<SentMessage>> send(AccountRecord account, OutgoingMessage message) {
  // One moment serves both the rendered message and the "sentAt" field, so the two agree.
  const MessageDate date = MessageDate::now();
  // Rendered before any network call, so a message that can't be rendered fails with nothing left
  // on the server.
  std::string raw = CO_TRY(message.to_rfc822(date));
  const std::string sent_at = std::format("{:%FT%TZ}", date.at);

  auto client = operation_client();
  const auto connection = CO_TRY(co_await connect(client, account));
  const std::string& api = connection.session.api_url;
  const std::string& auth = connection.authorization;

  json::Object identity_arguments;
  identity_arguments["accountId"] = json::String(connection.account_id);
  identity_arguments["properties"] = strings({"id", "email"});
  const auto identities = CO_TRY(co_await call<IdentityGet>(
      client, api, auth, "Identity/get", json::Value(std::move(identity_arguments))));
  const Identity* identity = nullptr;
  // The submission must name an identity, and the first whose address equals the sender's in any
  // ASCII letter case is taken.
  for (const auto& candidate : identities.list) {
    if (same_address(candidate.email, message.from_email)) {
      identity = &candidate;
      break;
    }
  }
  if (identity == nullptr) {
    co_return fail(
        std::format("JMAP account {} has no identity for {}", account.name, message.from_email));
  }

  json::Object mailbox_arguments;
  mailbox_arguments["accountId"] = json::String(connection.account_id);
  mailbox_arguments["properties"] = strings({"id", "name", "role"});
  const auto mailboxes = CO_TRY(co_await call<MailboxGet>(
      client, api, auth, "Mailbox/get", json::Value(std::move(mailbox_arguments))));
  // Returns a pointer into `mailboxes`, which lives until the coroutine ends, so it stays valid
  // across the later awaits. Null means that no mailbox has the role.
  const auto role_id = [&](std::string_view role) -> const std::string* {
    for (const auto& mailbox : mailboxes.list) {
      if (mailbox.role == role) return &mailbox.id;
    }
    return nullptr;
  };
  const std::string* drafts = role_id("drafts");
  if (drafts == nullptr)
    co_return fail(std::format("JMAP account {} has no Drafts mailbox", account.name));
  // Both mailboxes are required before anything is uploaded or created, although Sent is used only
  // in the final request.
  const std::string* sent = role_id("sent");
  if (sent == nullptr)
    co_return fail(std::format("JMAP account {} has no Sent mailbox", account.name));

  json::Object sender;
  if (message.from_name) sender["name"] = json::String(*message.from_name);
  sender["email"] = json::String(message.from_email);

  auto [structure, values] = body_of(message);
  // With attachments, the body built so far becomes the first child of a multipart/mixed, followed
  // by the files in their given order. Without any, it stays the top level.
  if (!message.attachments.empty()) {
    json::Array parts{json::Value(std::move(structure))};
    for (const auto& attachment : message.attachments) {
      // Uploads run one after another, and each gets a copy because `message` is still needed. A
      // failed one ends the send before the email exists.
      parts.emplace_back(CO_TRY(co_await upload(client, connection, attachment)));
    }
    structure = json::Object();
    structure["type"] = "multipart/mixed";
    structure["subParts"] = std::move(parts);
  }

  json::Object email;
  // Created in Drafts and marked as a draft, so the message is not shown as sent before the
  // submission succeeds.
  email["mailboxIds"] = json::Object{{*drafts, true}};
  email["keywords"] = json::Object{{"$draft", true}, {"$seen", true}};
  email["messageId"] = json::Array{json::Value(json::String(message.message_id))};
  email["inReplyTo"] =
      message.in_reply_to
          ? json::Value(json::Array{json::Value(json::String(*message.in_reply_to))})
          : json::Value(nullptr);
  if (message.references) {
    json::Array references;
    for (const auto& id : *message.references) references.emplace_back(json::String(id));
    email["references"] = std::move(references);
  } else {
    email["references"] = nullptr;
  }
  email["from"] = json::Array{json::Value(std::move(sender))};
  email["to"] = addresses(message.to);
  email["cc"] = addresses(message.cc);
  email["subject"] = json::String(message.subject);
  email["sentAt"] = json::String(sent_at);
  email["bodyStructure"] = std::move(structure);
  email["bodyValues"] = std::move(values);

  json::Object create_arguments;
  create_arguments["accountId"] = json::String(connection.account_id);
  // "outgoing" is a creation id local to the request; the server's answer gives the real id under
  // the same key.
  create_arguments["create"] = json::Object{{"outgoing", std::move(email)}};
  auto created = CO_TRY(co_await call<EmailSet>(client, api, auth, "Email/set",
                                                json::Value(std::move(create_arguments))));
  // The submission refers to the email by this id, so a refused creation has to stop the send
  // here.
  const std::string email_id = CO_TRY(created_id(std::move(created), "outgoing", "Email/set"));

  json::Object submission;
  submission["identityId"] = json::String(identity->id);
  submission["emailId"] = json::String(email_id);
  submission["envelope"] = envelope(message);
  json::Object on_success;
  // Keys are patch paths into the email: null removes an entry and true adds one. With Drafts "d1"
  // and Sent "s1", the patch removes mailboxIds/d1, adds mailboxIds/s1 and drops $draft, while
  // $seen stays.
  on_success["mailboxIds/" + *drafts] = nullptr;
  on_success["mailboxIds/" + *sent] = true;
  on_success["keywords/$draft"] = nullptr;
  json::Object submit_arguments;
  submit_arguments["accountId"] = json::String(connection.account_id);
  submit_arguments["create"] = json::Object{{"outgoing", std::move(submission)}};
  // The "#" refers to the submission created under "outgoing" in this same call. The server
  // applies the patch only if that creation succeeds, so after a refused submission the email
  // remains in Drafts.
  submit_arguments["onSuccessUpdateEmail"] = json::Object{{"#outgoing", std::move(on_success)}};
  auto submitted = CO_TRY(co_await call<EmailSet>(client, api, auth, "EmailSubmission/set",
                                                  json::Value(std::move(submit_arguments))));
  // Called for its failure alone; the submission's id is not used afterwards.
  CO_TRY(created_id(std::move(submitted), "outgoing", "EmailSubmission/set"));
  co_return SentMessage{std::move(raw), Jmap{email_id}};
}

}  // namespace zarno::server::provider::jmap
