#include "server/src/api/send.hpp"

#include <format>
#include <map>
#include <mutex>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/mutex.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/layers.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/outgoing.hpp"
#include "server/src/api/send_records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/normalize/html_sanitizer.hpp"
#include "server/src/provider/mock_provider.hpp"

namespace zarno::server::api {
namespace {

// In-Reply-To and References of a reply; both absent for a message that answers nothing.
struct Threading {
  std::optional<std::string> in_reply_to;
  std::optional<std::vector<std::string>> references;
};

// What the checks that come before any write found: the sender and the threading.
struct Checked {
  AccountRecord account;
  IdentityRecord identity;
  Threading threading;
};

// The message ready to leave, with the draft as it is sent.
struct Prepared {
  bucket::DraftSnapshot snapshot;
  OutgoingMessage message;
};

ApiError not_found(std::string message) { return {404, std::move(message), {}, {}}; }

ApiResult<Threading> threading(Bucket& bucket, const std::string& reply_to) {
  auto thread = TRY(thread_for_known_message(bucket, reply_to));
  auto listed = TRY(store_result(bucket.messages_in_thread(thread)));
  std::vector<std::string> ids;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    ids.push_back(it->message_id);
    if (ids.back() == reply_to) return Threading{reply_to, std::move(ids)};
  }
  return std::unexpected(not_found(std::format("unknown message_id {}", quoted(reply_to))));
}

ApiResult<Checked> check(const Workspace& workspace, const SendRequest& asked) {
  auto bucket = TRY(open_bucket(workspace));
  auto accounts = TRY(store_result(api::accounts(bucket)));
  auto identities = TRY(store_result(bucket.list_identities()));
  auto sender = TRY(refusal_result(sending_identity(accounts, identities, asked.from)));
  Checked checked{*sender.account, *sender.identity, {}};
  if (asked.reply_to) checked.threading = TRY(threading(bucket, *asked.reply_to));
  return checked;
}

std::string joined(const std::vector<std::string>& addresses) {
  std::string line;
  for (const auto& address : addresses) {
    if (!line.empty()) line += ", ";
    line += address;
  }
  return line;
}

// Builds the draft as sent and the message from it. The message is rendered once here so that
// an address, id or content type that would add a header line is refused as the client's
// mistake before anything is stored, queued or sent.
ApiResult<Prepared> prepare(Bucket& bucket, const SendRequest& asked, const Checked& checked,
                            const std::string& message_id, const std::string& draft_key) {
  if (TRY(store_result(bucket.message(message_id)))) {
    return std::unexpected(
        ApiError::conflict(std::format("message_id {} already exists", quoted(message_id))));
  }
  std::vector<bucket::DraftAttachmentInput> inputs;
  if (asked.attachments) {
    inputs = *asked.attachments;
  } else if (!draft_key.empty()) {
    if (auto stored = TRY(store_result(bucket.draft_snapshot(draft_key))))
      inputs = stored->inputs();
  }
  std::optional<std::string> html;
  if (asked.body_html) html = sanitize_outbound_html(*asked.body_html);
  auto snapshot = bucket.draft_update(draft_key, checked.identity.email,
                                      asked.draft_to.value_or(joined(asked.to)), asked.subject,
                                      html.value_or(""), asked.body_text, asked.reply_to, inputs,
                                      joined(asked.cc), joined(asked.bcc));
  if (!snapshot) return std::unexpected(refusal_unless_store(snapshot.error()));
  auto message = TRY(refusal_result(outgoing_message(
      *snapshot, message_id, checked.identity.name, asked.to, asked.cc, asked.bcc, asked.body_text,
      html, checked.threading.in_reply_to, checked.threading.references)));
  TRY(refusal_result(message.to_rfc822(MessageDate::now())));
  return Prepared{*std::move(snapshot), std::move(message)};
}

// The queued send of a mirroring device: everything the hosted server needs to send it later.
action::intent::Send queued_send(const Prepared& prepared, const Checked& checked) {
  const auto& message = prepared.message;
  return {.draft = prepared.snapshot,
          .account = checked.account.name,
          .message_id = message.message_id,
          .from_name = message.from_name,
          .to = message.to,
          .cc = message.cc,
          .bcc = message.bcc,
          .body_text = message.body_text,
          .body_html = message.body_html,
          .in_reply_to = message.in_reply_to,
          .references = message.references};
}

// Committed sends of one Message-ID in one bucket wait for each other, so that a client's retry
// cannot pass the first attempt between its check for a stored copy and the storing of it.
class SendLocks {
 public:
  std::shared_ptr<async::Mutex> of(const std::string& bucket, const std::string& message_id) {
    std::lock_guard guard(mutex_);
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = locks_[{bucket, message_id}];
    auto lock = slot.lock();
    if (!lock) slot = lock = std::make_shared<async::Mutex>();
    return lock;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::weak_ptr<async::Mutex>> locks_;
};

SendLocks& send_locks() {
  static SendLocks locks;
  return locks;
}

http::Task<Result<provider::SentMessage>> send_through_provider(const ApiState& state,
                                                                const AccountRecord& account,
                                                                OutgoingMessage message) {
  if (state.demo && !state.providers) {
    auto mock = provider::MockProvider::empty();
    co_return co_await mock.send(std::move(message));
  }
  auto provider = CO_TRY(provider_for(state, account));
  co_return co_await provider->send(std::move(message));
}

// After the provider accepted: the sent copy and the draft's removal, in one write. Were they
// two, a server stopped between them would keep the draft of a message already sent, and the
// client's retry would only learn that the message exists. The message has left, so a failure
// here is the server's to record, not the client's to retry.
std::string settle_sent(Bucket& bucket, const Checked& checked, const Prepared& prepared,
                        const provider::SentMessage& sent, const std::string& draft_key) {
  const auto& message_id = prepared.message.message_id;
  auto stored =
      bucket.materialize_sent({checked.account.name, checked.account.email}, prepared.message,
                              sent.provider_ref, sent.raw, true, draft_key);
  if (stored) return *stored;
  bucket.record_problem("send", 500, std::nullopt,
                        std::format("message {} was sent but its copy was not stored: {}",
                                    quoted(message_id), stored.error().full()));
  if (!draft_key.empty()) {
    if (auto deleted = bucket.delete_draft(draft_key); !deleted) {
      bucket.record_problem(
          "send", 500, std::nullopt,
          std::format("message {} was sent but draft {} was not removed: {}", quoted(message_id),
                      quoted(draft_key), deleted.error().full()));
    }
  }
  return message_id;
}

// A send that nobody knows to have left: it is not sent again, and its draft stays. The answer is
// 422, not 409, which a device would take for a send that had been made.
ApiError unconfirmed(const std::string& message_id, std::string_view why) {
  return ApiError::coded(422, "send_unconfirmed",
                         std::format("message {} may have been sent ({}); it was not sent again "
                                     "and its draft is kept",
                                     quoted(message_id), why));
}

// A repeat of a send whose first attempt stopped after committing to it, or lost the provider's
// answer: that attempt's message counts as sent once its copy is stored; otherwise it is
// unconfirmed. The pending send stays, and answers every later repeat.
ApiResult<SendResponse> resumed(const Workspace& workspace, const std::string& message_id) {
  auto bucket = TRY(open_bucket(workspace));
  if (TRY(store_result(bucket.message(message_id)))) {
    return SendResponse{.committed = true, .message_id = message_id};
  }
  return std::unexpected(
      unconfirmed(message_id, "its first attempt ended before the mail server confirmed it"));
}

// Keeps the draft as it is sent, and the pending send when the request has a key, in one write.
ApiResult<void> hold(Bucket& bucket, const std::optional<IdempotentCall>& call,
                     const Prepared& prepared, const std::string& draft_key) {
  const auto* draft = draft_key.empty() ? nullptr : &prepared.snapshot;
  if (call) {
    return store_result(bucket.hold_send(
        {call->key, call->path, call->fingerprint, prepared.message.message_id}, draft));
  }
  if (draft != nullptr) return store_result(bucket.save_draft(*draft));
  return {};
}

http::Task<ApiResult<SendResponse>> committed(ApiState state, Workspace workspace,
                                              SendRequest asked, Checked checked,
                                              std::optional<IdempotentCall> call) {
  if (call && call->pending) {
    co_return co_await async::blocking(
        [&] { return resumed(workspace, call->pending->message_id); });
  }
  std::string message_id;
  if (asked.message_id) {
    if (asked.message_id->find_first_of("\r\n") != std::string::npos) {
      co_return std::unexpected(ApiError::bad_request("message_id must not contain CR or LF"));
    }
    message_id = *asked.message_id;
  } else {
    auto made = co_await async::blocking([&]() -> ApiResult<std::string> {
      auto bucket = TRY(open_bucket(workspace));
      return store_result(bucket.outgoing_message_id());
    });
    message_id = CO_TRY(std::move(made));
  }
  const auto draft_key = asked.draft_id.value_or("");
  const bool device = state.remote != nullptr;

  auto lock = send_locks().of(workspace.bucket_path, message_id);
  auto held = co_await lock->lock();
  auto prepared = co_await async::blocking([&]() -> ApiResult<Prepared> {
    auto bucket = TRY(open_bucket(workspace));
    auto ready = TRY(prepare(bucket, asked, checked, message_id, draft_key));
    if (device && draft_key.empty()) {
      return std::unexpected(ApiError::bad_request("draft_id is required on a device"));
    }
    if (device) {
      TRY(store_result(bucket.enqueue_action(std::format("draft:{}", draft_key),
                                             {queued_send(ready, checked)})));
    } else {
      TRY(hold(bucket, call, ready, draft_key));
    }
    return ready;
  });
  CO_TRY(prepared);
  if (device) {
    replay_in_background(*state.remote, workspace);
    co_return SendResponse{.committed = true, .message_id = message_id, .queued = true};
  }

  auto sent = co_await send_through_provider(state, checked.account, prepared->message);
  if (!sent && sent.error().is(provider::SendFailure::unconfirmed)) {
    // The pending send and the draft stay: a repeat answers the same, and nothing goes twice.
    co_return std::unexpected(unconfirmed(message_id, sent.error().full()));
  }
  if (!sent) {
    if (call) {
      // The provider refused it, so a repeat may send it.
      co_await async::blocking([&]() -> ApiResult<void> {
        auto bucket = TRY(open_bucket(workspace));
        return store_result(bucket.drop_pending_send(call->key, call->path));
      });
    }
    co_return std::unexpected(ApiError::internal(sent.error()));
  }
  auto stored = co_await async::blocking([&]() -> ApiResult<std::string> {
    auto bucket = TRY(open_bucket(workspace));
    return settle_sent(bucket, checked, *prepared, *sent, draft_key);
  });
  if (!stored) {
    // The message has left even when the bucket can no longer be opened to record it.
    log::error("send", "a message was sent but not recorded",
               {{"message", message_id}, {"error", stored.error().message}});
  }
  co_return SendResponse{.committed = true, .message_id = stored.value_or(message_id)};
}

}  // namespace

http::Task<http::Response> send(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto asked = CO_TRY_ANSWER(read_body<SendRequest>(request));
  if (asked.to.empty()) {
    co_return ApiError::bad_request("to requires at least one address").into_response();
  }
  auto checked = CO_TRY_ANSWER(co_await async::blocking([&] { return check(workspace, asked); }));
  if (!asked.commit) {
    co_return http::Response::json(
        SendResponse{.committed = false,
                     .plan = SendPlan{.from = checked.identity.email,
                                      .to = asked.to,
                                      .cc = asked.cc,
                                      .bcc = asked.bcc,
                                      .subject = asked.subject,
                                      .reply_to = checked.threading.in_reply_to}});
  }
  std::optional<IdempotentCall> call;
  if (const auto* keyed = request.extensions().get<IdempotentCall>()) call = *keyed;
  auto response =
      CO_TRY_ANSWER(co_await committed(std::move(state), std::move(workspace), std::move(asked),
                                       std::move(checked), std::move(call)));
  co_return http::Response::json(response);
}

}  // namespace zarno::server::api
