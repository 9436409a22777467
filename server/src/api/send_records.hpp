#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/drafts.hpp"

// The wire records of drafts and sending: what a client posts to save a draft or send a message,
// and what it gets back. Plain values; any thread.
namespace zarno::server::api {

// The body of PUT /drafts/{id}: the whole new state of the draft, whose id is the path's.
// Recipients are comma-joined texts stored as given.
struct DraftRequest {
  std::string from;
  std::string to;
  std::string subject;
  std::string body_html;
  std::optional<std::string> body_text;
  std::optional<std::string> reply_to;
  std::vector<bucket::DraftAttachmentInput> attachments;
  std::string cc;
  std::string bcc;

  bool operator==(const DraftRequest&) const = default;

  // The request that saves `snapshot` as it stands, contents included.
  static DraftRequest of(const bucket::DraftSnapshot& snapshot);

  static constexpr auto fields =
      json::fields(json::field("from", &DraftRequest::from), json::field("to", &DraftRequest::to),
                   json::field("subject", &DraftRequest::subject),
                   json::field("body_html", &DraftRequest::body_html),
                   json::field("body_text", &DraftRequest::body_text).omit_empty(),
                   json::field("reply_to", &DraftRequest::reply_to).omit_empty(),
                   json::field("attachments", &DraftRequest::attachments).omit_empty(),
                   json::field("cc", &DraftRequest::cc)
                       .omit_empty()
                       .described("The Cc and Bcc recipients, comma-joined as `to` is."),
                   json::field("bcc", &DraftRequest::bcc).omit_empty());
};

// The query of GET /drafts/{draft_id}/attachments/{id}: the replica epoch the caller follows and
// the attachment's content version it saw, in decimal.
struct DraftAttachmentQuery {
  std::string epoch;
  std::string version;

  static constexpr auto fields =
      json::fields(json::field("epoch", &DraftAttachmentQuery::epoch),
                   json::field("version", &DraftAttachmentQuery::version));
};

// An attachment's content exactly as the draft save carried it: Base64 text.
struct DraftAttachmentContentResponse {
  std::string content;

  static constexpr auto fields =
      json::fields(json::field("content", &DraftAttachmentContentResponse::content));
};

// The body of POST /send: one whole message, and whether to send it or only plan it.
struct SendRequest {
  // Sent under this Message-ID (without angle brackets) instead of a new one.
  std::optional<std::string> message_id;
  // The draft the message comes from; empty means none.
  std::optional<std::string> draft_id;
  // The To line as typed, stored in the draft in place of the joined `to`.
  std::optional<std::string> draft_to;
  // Each a bare address or a name and an address ("Ana Müller <ana@example.org>").
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string body_text;
  std::optional<std::string> body_html;
  // The address of the identity to send as.
  std::optional<std::string> from;
  // The stored message this one answers.
  std::optional<std::string> reply_to;
  // Without them the draft's stored attachments are sent.
  std::optional<std::vector<bucket::DraftAttachmentInput>> attachments;
  bool commit = false;

  bool operator==(const SendRequest&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &SendRequest::message_id).omit_empty(),
      json::field("draft_id", &SendRequest::draft_id).omit_empty(),
      json::field("draft_to", &SendRequest::draft_to).omit_empty(),
      json::field("to", &SendRequest::to), json::field("cc", &SendRequest::cc).omit_empty(),
      json::field("bcc", &SendRequest::bcc).omit_empty(),
      json::field("subject", &SendRequest::subject),
      json::field("body_text", &SendRequest::body_text),
      json::field("body_html", &SendRequest::body_html).omit_empty(),
      json::field("from", &SendRequest::from).omit_empty(),
      json::field("reply_to", &SendRequest::reply_to).omit_empty(),
      json::field("attachments", &SendRequest::attachments),
      json::field("commit", &SendRequest::commit).defaulted());
};

// Who would send what to whom: the answer of a send that is only planned.
struct SendPlan {
  std::string from;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  // The message answered, once found in its conversation.
  std::optional<std::string> reply_to;

  bool operator==(const SendPlan&) const = default;

  static constexpr auto fields = json::fields(
      json::field("from", &SendPlan::from), json::field("to", &SendPlan::to),
      json::field("cc", &SendPlan::cc), json::field("bcc", &SendPlan::bcc),
      json::field("subject", &SendPlan::subject), json::field("reply_to", &SendPlan::reply_to));
};

// The answer of POST /send in one of three shapes: a plan; sent, with the stored copy's id; or
// queued on a device, with the Message-ID.
struct SendResponse {
  bool committed = false;
  std::optional<std::string> message_id;
  std::optional<bool> queued;
  std::optional<SendPlan> plan;

  bool operator==(const SendResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("committed", &SendResponse::committed),
                   json::field("message_id", &SendResponse::message_id).omit_empty(),
                   json::field("queued", &SendResponse::queued).omit_empty(),
                   json::field("plan", &SendResponse::plan).omit_empty());
};

// What a device reads of the hosted server's answer to a replayed send.
struct SendReceipt {
  std::optional<std::string> message_id;

  static constexpr auto fields = json::fields(json::field("message_id", &SendReceipt::message_id));
};

}  // namespace zarno::server::api
