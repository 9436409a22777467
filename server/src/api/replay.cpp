#include "server/src/api/replay.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <variant>

#include "platform/src/async/runtime.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "platform/src/sqlite/code.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/commit_records.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/outgoing.hpp"
#include "server/src/api/send_records.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

using action::QueuedAction;
namespace intent = action::intent;

constexpr std::chrono::seconds kRequestTimeout{20};
constexpr std::string_view kRefusedSignIn =
    "the hosted server refused this device's sign-in (HTTP 401)";

// The body of the hosted service's own move of one message, a route the device does not serve.
struct HostedMoveRequest {
  std::string target;
  bool commit = true;

  static constexpr auto fields = json::fields(json::field("target", &HostedMoveRequest::target),
                                              json::field("commit", &HostedMoveRequest::commit));
};

// One request of an action's replay, planned before any is sent.
struct Planned {
  std::string method;
  std::vector<std::string> segments;
  std::string body;
};

bool is_2xx(std::uint16_t status) { return status >= 200 && status < 300; }

bool is_send(const QueuedAction& queued) {
  return std::holds_alternative<intent::Send>(queued.intent.value);
}

// The idempotency key of a group: the same actions in the same order always give the same key.
std::string batch_key(std::span<const std::string> ids) {
  std::string input;
  for (const auto& id : ids) {
    input += id;
    input.push_back('\0');
  }
  return hex::encode(crypto::sha256(input));
}

std::string send_body(const intent::Send& send) {
  const auto& draft = send.draft.draft;
  auto value = json::to_value(SendRequest{.message_id = send.message_id,
                                          .draft_id = draft.id,
                                          .draft_to = draft.to,
                                          .to = send.to,
                                          .cc = send.cc,
                                          .bcc = send.bcc,
                                          .subject = draft.subject,
                                          .body_text = send.body_text,
                                          .body_html = send.body_html,
                                          .from = draft.from,
                                          .reply_to = draft.reply_to,
                                          .attachments = send.draft.inputs(),
                                          .commit = true});
  auto& object = value.as_object();
  if (!send.body_html) object["body_html"] = nullptr;
  if (!draft.reply_to) object["reply_to"] = nullptr;
  return json::write(value);
}

Result<std::vector<Planned>> plan(const QueuedAction& queued,
                                  const std::vector<std::string>& message_ids) {
  auto first_message = [&]() -> Result<std::string> {
    if (message_ids.empty()) return fail("queued thread has no message");
    return message_ids.front();
  };
  auto per_message = [&](std::string_view verb, const std::string& body) {
    std::vector<Planned> planned;
    planned.reserve(message_ids.size());
    for (const auto& id : message_ids) {
      planned.push_back({"POST", {"messages", id, std::string(verb)}, body});
    }
    return planned;
  };
  return std::visit(
      [&](const auto& gesture) -> Result<std::vector<Planned>> {
        using Gesture = std::decay_t<decltype(gesture)>;
        if constexpr (std::is_same_v<Gesture, intent::Archive>) {
          return per_message("archive", json::write(CommitRequest{.commit = true}));
        } else if constexpr (std::is_same_v<Gesture, intent::Move>) {
          return per_message("move", json::write(HostedMoveRequest{gesture.folder}));
        } else if constexpr (std::is_same_v<Gesture, intent::Note>) {
          return std::vector<Planned>{
              {"POST",
               {"notes"},
               json::write(
                   ThreadTextRequest{TRY(first_message()), gesture.text, gesture.base_version})}};
        } else if constexpr (std::is_same_v<Gesture, intent::Rename>) {
          return std::vector<Planned>{{"POST",
                                       {"rename"},
                                       json::write(RenameRequest{TRY(first_message()), gesture.name,
                                                                 gesture.base_version})}};
        } else if constexpr (std::is_same_v<Gesture, intent::SaveDraft>) {
          return std::vector<Planned>{{"PUT",
                                       {"drafts", gesture.draft.draft.id},
                                       json::write(DraftRequest::of(gesture.draft))}};
        } else if constexpr (std::is_same_v<Gesture, intent::Send>) {
          return std::vector<Planned>{{"POST", {"send"}, send_body(gesture)}};
        } else {
          return fail(std::format("a queued {} travels in a batch, not on its own",
                                  action::kind_name(queued.intent)));
        }
      },
      queued.intent.value);
}

// The hosted server stamps a draft's save times as it stores it, the request carrying none: the
// delivered save takes them before it is completed, so that both copies tell the same times. A
// reply that holds no draft leaves the device's own.
Result<void> take_hosted_times(Bucket& bucket, const QueuedAction& queued,
                               const RemoteReply& reply) {
  auto saved = json::read<server::bucket::Draft>(reply.body);
  if (!saved) return {};
  auto save = std::get<intent::SaveDraft>(queued.intent.value);
  auto& draft = save.draft.draft;
  if (draft.created_at == saved->created_at && draft.updated_at == saved->updated_at) return {};
  draft.created_at = std::move(saved->created_at);
  draft.updated_at = std::move(saved->updated_at);
  auto write = TRY(bucket.begin_write());
  TRY(bucket.connection().run("UPDATE actions SET intent = ?2 WHERE id = ?1", queued.id,
                              action::write_intent({save})));
  return bucket.commit_action(std::move(write));
}

// The message id that a batch names the action's target by; none for a target that names
// nothing (a thread without messages, a target without a kind).
Result<std::optional<std::string>> batch_target(Bucket& bucket, const QueuedAction& queued) {
  if (const auto* pin = std::get_if<intent::Pin>(&queued.intent.value)) return pin->message_id;
  if (queued.target.starts_with("thread:")) {
    auto ids = TRY(bucket.action_message_ids(queued.target));
    if (ids.empty()) return std::nullopt;
    return ids.front();
  }
  auto colon = queued.target.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return queued.target.substr(colon + 1);
}

// One replay run: the client, the sign-in it presents, where the bucket is, and the actions
// that this run will not try again.
// A note or rename as its conflict names it: what it sets, the refusal's code, the member of the
// conflict's "current" that holds the hosted value, and the member's own text.
struct Edit {
  std::string_view what;
  std::string_view code;
  std::string_view member;
  std::string text;
};

std::optional<Edit> edit_of(const QueuedAction& queued) {
  if (const auto* note = std::get_if<intent::Note>(&queued.intent.value)) {
    return Edit{"note", "note_changed", "text", note->text};
  }
  if (const auto* rename = std::get_if<intent::Rename>(&queued.intent.value)) {
    return Edit{"name", "rename_changed", "name", rename->name};
  }
  return std::nullopt;
}

// The hosted value that a conflict reported, quoted; "none" when it had none or is unreadable.
std::string hosted_text(const Edit& edit, std::span<const std::byte> body) {
  auto reply =
      json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!reply || !reply->is_object()) return "none";
  const auto* current = reply->get_object().if_contains("current");
  if (!current || !current->is_object()) return "none";
  const auto* value = current->get_object().if_contains(edit.member);
  if (!value || !value->is_string()) return "none";
  return std::format("{}", quoted(value->get_string()));
}

// What the problems log tells of a send that the hosted server refused and that is a draft again,
// given the refusal's body when it could be read: a send whose first attempt the hosted server
// lost in a crash may have left all the same, and says so.
std::string refused_send(const intent::Send& send, const ApiErrorBody* refusal) {
  std::string message = std::format("the message {}", quoted(send.draft.draft.subject));
  for (std::size_t i = 0; i < send.to.size(); ++i) {
    message += std::format("{}{}", i == 0 ? " to " : ", ", send.to[i]);
  }
  if (refusal && refusal->code == "send_unconfirmed") {
    return message +
           " may have been sent, which the hosted server could not confirm; it was not sent "
           "again and is kept as a draft";
  }
  return std::format("{} was not sent ({}); it is kept as a draft", message,
                     refusal ? refusal->error : "no reason given");
}

// A change that could not be sent stays queued for the next run. Offline is a normal state, which
// the status shows with the count of waiting changes and the mirror's link says once: it is a
// debug line here, and only a failure of another kind an error.
log::Level unsent_level(const Error& error) {
  return http::client::is_transport(error) ? log::Level::debug : log::Level::error;
}

class Run {
 public:
  Run(RemoteContent remote, RemoteCredentials credentials, std::string path, std::string key)
      : remote_(std::move(remote)),
        credentials_(std::move(credentials)),
        path_(std::move(path)),
        key_(std::move(key)) {}

  // Tells the hub what this run gave up, one refusal per kind of change, and how the hosted
  // service answered it: a service that keeps failing changes is told in the status.
  void announce() const {
    for (const auto& [kind, count] : refused_) remote_.sync().refused({kind, count});
    remote_.sync().replay_ended(failed_.size(), settled_);
  }

  // Passes until one finds nothing to do.
  async::Task<Result<void>> all() {
    for (;;) {
      auto actions = CO_TRY(replayable());
      if (actions.empty()) co_return Result<void>{};
      for (std::size_t i = 0; i < actions.size();) {
        auto verb = action::BatchAction::replay(actions[i].intent);
        if (!verb) {
          CO_TRY(co_await single(std::move(actions[i])));
          ++i;
          continue;
        }
        auto end = i + 1;
        while (end < actions.size() && action::BatchAction::replay(actions[end].intent) == verb) {
          ++end;
        }
        CO_TRY(co_await batch(*verb, std::span(actions).subspan(i, end - i)));
        i = end;
      }
    }
  }

 private:
  Result<Bucket> open() const { return Bucket::open(path_, key_); }

  Result<std::vector<QueuedAction>> replayable() const {
    auto bucket = TRY(open());
    auto actions = TRY(bucket.replayable_actions());
    std::erase_if(actions,
                  [&](const QueuedAction& queued) { return skipped_.contains(queued.id); });
    return actions;
  }

  async::Task<Result<void>> batch(action::BatchAction verb, std::span<const QueuedAction> group) {
    std::vector<std::string> ids;
    std::vector<std::string> targets;
    {
      auto bucket = CO_TRY(open());
      for (const auto& queued : group) {
        if (CO_TRY(bucket.drop_cancelled_action(queued))) continue;
        auto target = CO_TRY(batch_target(bucket, queued));
        if (!target) {
          CO_TRY(bucket.discard_action(queued.id));
          continue;
        }
        ids.push_back(queued.id);
        targets.push_back(*std::move(target));
      }
    }
    if (ids.empty()) co_return Result<void>{};

    auto response = co_await remote_.send_batch(
        credentials_, action::BatchRequest{std::move(verb), targets}, batch_key(ids));
    if (!response) {
      log::write(unsent_level(response.error()), "replay batch", response.error().full());
      skipped_.insert(ids.begin(), ids.end());
      co_return Result<void>{};
    }
    const auto status = response->status();
    if (status == 401) co_return fail(std::string(kRefusedSignIn));
    std::map<std::string, action::BatchFailure> failures;
    if (is_2xx(status)) {
      auto reply = CO_TRY(co_await RemoteReply::read(std::move(*response)));
      for (auto& failure : CO_TRY(json::read<action::BatchResponse>(reply.body)).failed) {
        auto target = failure.target;
        failures.insert_or_assign(std::move(target), std::move(failure));
      }
    }

    auto bucket = CO_TRY(open());
    std::vector<std::string> delivered;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto found = failures.find(targets[i]);
      const auto settled = found == failures.end() ? status : found->second.status;
      if (settled < 100 || settled > 999) {
        co_return fail(std::format("invalid status code {} in a batch reply", settled));
      }
      if (is_2xx(settled)) {
        delivered.push_back(ids[i]);
      } else if (settle(false, settled) == ReplayOutcome::retry) {
        skipped_.insert(ids[i]);
        failed_.insert(ids[i]);
      } else {
        ++settled_;
        const auto& queued = *std::ranges::find(group, ids[i], &QueuedAction::id);
        if (found == failures.end()) {
          given_up(bucket, queued, settled, std::nullopt, std::format("HTTP {}", settled));
        } else {
          given_up(bucket, queued, settled, found->second.code, found->second.error);
        }
        CO_TRY(bucket.discard_action(ids[i]));
      }
    }
    if (!delivered.empty()) CO_TRY(bucket.complete_actions(delivered));
    settled_ += delivered.size();
    co_return Result<void>{};
  }

  async::Task<Result<void>> single(QueuedAction queued) {
    const bool sending = is_send(queued);
    std::vector<std::string> message_ids;
    {
      auto bucket = CO_TRY(open());
      if (CO_TRY(bucket.drop_cancelled_action(queued))) co_return Result<void>{};
    }
    if (sending && !CO_TRY(co_await claim(queued.id))) co_return Result<void>{};
    {
      auto bucket = CO_TRY(open());
      message_ids = CO_TRY(bucket.action_message_ids(queued.target));
      if (queued.target.starts_with("thread:") && message_ids.empty()) {
        CO_TRY(bucket.discard_action(queued.id));
        co_return Result<void>{};
      }
    }

    auto replies = co_await replay_action(remote_, credentials_, queued, message_ids);
    if (!replies) {
      if (sending) CO_TRY(release(queued.id));
      log::write(unsent_level(replies.error()), "replay", replies.error().full(),
                 {{"kind", queued.kind}, {"target", queued.target}});
      skipped_.insert(queued.id);
      co_return Result<void>{};
    }
    if (std::ranges::any_of(*replies,
                            [](const RemoteReply& reply) { return reply.status == 401; })) {
      if (sending) CO_TRY(release(queued.id));
      co_return fail(std::string(kRefusedSignIn));
    }
    auto refused = std::ranges::find_if(
        *replies, [](const RemoteReply& reply) { return !is_2xx(reply.status); });
    if (refused == replies->end()) {
      ++settled_;
      co_return delivered(queued, *replies);
    }
    if (settle(sending, refused->status) == ReplayOutcome::retry) {
      failed_.insert(queued.id);
    } else {
      ++settled_;
    }
    co_return co_await settle_refusal(queued, *refused);
  }

  Result<void> delivered(const QueuedAction& queued, std::span<const RemoteReply> replies) {
    auto bucket = TRY(open());
    if (std::holds_alternative<intent::SaveDraft>(queued.intent.value) && !replies.empty()) {
      TRY(take_hosted_times(bucket, queued, replies.front()));
    }
    if (is_send(queued)) {
      if (replies.empty()) return fail("send replay has no reply");
      // The hosted server has sent it: a copy that cannot be stored here arrives with the
      // mirror, and queuing the send again would only send it twice.
      if (auto stored = materialize_replayed_send(bucket, queued, replies); !stored) {
        log::error(
            "replay", "sent, but the local copy was not stored",
            {{"kind", queued.kind}, {"target", queued.target}, {"error", stored.error().full()}});
      }
    }
    TRY(bucket.complete_action(queued.id));
    return {};
  }

  async::Task<Result<void>> settle_refusal(const QueuedAction& queued, const RemoteReply& reply) {
    const bool sending = is_send(queued);
    const auto body = std::as_bytes(std::span(reply.body));
    switch (settle(sending, reply.status)) {
      case ReplayOutcome::retry: {
        if (sending) CO_TRY(release(queued.id));
        skipped_.insert(queued.id);
        co_return Result<void>{};
      }
      case ReplayOutcome::complete: {
        auto bucket = CO_TRY(open());
        CO_TRY(bucket.complete_action(queued.id));
        co_return Result<void>{};
      }
      case ReplayOutcome::block: co_return rebase_once(queued, reply.status, body);
      case ReplayOutcome::discard: break;
    }
    if (sending) {
      CO_TRY(release(queued.id));
      // Turned back into a draft save, it is replayed as one in the next pass; left a send, it
      // waits for the next run rather than being refused again in this one.
      if (CO_TRY(co_await remote_.cancel_send(path_, key_, queued.id)) != true) {
        skipped_.insert(queued.id);
        co_return Result<void>{};
      }
      // Whoever pressed Send must learn that it did not go, why a draft is back, and whether the
      // message may have gone all the same: the run tells the refusal, the problems the rest.
      ++refused_[std::string(action::kind_name(queued.intent))];
      auto bucket = CO_TRY(open());
      const auto refusal = json::read<ApiErrorBody>(reply.body);
      bucket.record_problem(
          "replay", reply.status, refusal ? refusal->code : std::nullopt,
          refused_send(std::get<intent::Send>(queued.intent.value), refusal ? &*refusal : nullptr));
      co_return Result<void>{};
    }
    auto bucket = CO_TRY(open());
    if (std::holds_alternative<intent::SaveDraft>(queued.intent.value)) {
      // The draft is the user's writing: keep it, blocked, rather than roll it back.
      CO_TRY(bucket.block_action(queued.id, reply.status, body));
    } else {
      given_up(bucket, queued, reply.status, reply.body);
      CO_TRY(bucket.discard_action(queued.id));
    }
    co_return Result<void>{};
  }

  // A change that the hosted server refused for good is undone here, so that the mail shows as
  // the hosted server keeps it; the problems log says what was undone and why, so that the
  // change does not vanish unseen.
  void given_up(Bucket& bucket, const QueuedAction& queued, std::uint16_t status,
                std::optional<std::string_view> code, std::string_view reason) {
    ++refused_[std::string(action::kind_name(queued.intent))];
    bucket.record_problem("replay", status, code,
                          std::format("the {} of {} was refused and undone: {}",
                                      action::kind_name(queued.intent), queued.target, reason));
  }
  // The same, the reason read from the refusal's body.
  void given_up(Bucket& bucket, const QueuedAction& queued, std::uint16_t status,
                std::string_view body) {
    const auto refusal = json::read<ApiErrorBody>(body);
    given_up(bucket, queued, status, refusal ? refusal->code : std::nullopt,
             refusal ? refusal->error : std::format("HTTP {}", status));
  }

  // A refusal as a conflict: recorded, then, for a note or rename, queued once more on the hosted
  // version, once per run; a second conflict in the same run gives the action up, and so does
  // a conflict of any other action. Where the member's text replaces a colleague's newer one, or
  // is given up, that text is kept in the problems log, so that neither side is lost unseen.
  Result<void> rebase_once(const QueuedAction& queued, std::uint16_t status,
                           std::span<const std::byte> body) {
    auto bucket = TRY(open());
    const bool harmless = TRY(bucket.block_action(queued.id, status, body));
    const auto edit = edit_of(queued);
    if (edit && rebased_.insert(queued.id).second) {
      auto resolved = bucket.resolve_action(queued.id, "local");
      if (!resolved && resolved.error().kind<sqlite::Code>()) return fail(resolved.error());
      if (resolved && *resolved) {
        if (!harmless) {
          bucket.record_problem("replay", status, edit->code,
                                std::format("the {} of {} replaced a colleague's newer one: {}",
                                            edit->what, queued.target, hosted_text(*edit, body)));
        }
        return {};
      }
      log::error("replay", resolved ? "the conflict was not queued again" : resolved.error().full(),
                 {{"kind", queued.kind}, {"target", queued.target}});
    }
    if (edit) {
      bucket.record_problem("replay", status, edit->code,
                            std::format("the {} of {} was given up after a second conflict: {}",
                                        edit->what, queued.target, quoted(edit->text)));
    } else {
      given_up(bucket, queued, status,
               std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    }
    TRY(bucket.discard_action(queued.id));
    return {};
  }

  async::Task<Result<bool>> claim(const std::string& id) {
    auto guard = co_await remote_.send_lock().lock();
    auto bucket = CO_TRY(open());
    co_return bucket.claim_send(id);
  }

  Result<void> release(const std::string& id) {
    auto bucket = TRY(open());
    return bucket.release_send(id);
  }

  RemoteContent remote_;
  RemoteCredentials credentials_;
  std::string path_;
  std::string key_;
  std::set<std::string> skipped_;
  std::set<std::string> rebased_;
  std::map<std::string, std::size_t> refused_;
  // The actions the hosted service answered with a server error, and how many it answered
  // otherwise.
  std::set<std::string> failed_;
  std::size_t settled_ = 0;
};

}  // namespace

async::Task<Result<void>> replay_actions(RemoteContent remote, std::string path, std::string key) {
  auto guard = co_await remote.replay_lock().lock();
  auto credentials = remote.credentials();
  if (!credentials) co_return Result<void>{};
  {
    auto bucket = CO_TRY(Bucket::open(path, key));
    CO_TRY(bucket.requeue_delivering_sends());
    CO_TRY(bucket.requeue_blocked_actions());
  }
  // The run gets a copy: the guard's lock lives in what `remote` shares, and the guard is let go
  // after the run has gone, so `remote` must hold it until then.
  Run run(remote, *std::move(credentials), std::move(path), std::move(key));
  auto done = co_await run.all();
  run.announce();
  co_return done;
}

void replay_actions_in_background(const RemoteContent& remote, std::string path, std::string key) {
  async::spawn([](RemoteContent remote, std::string path, std::string key) -> async::Task<void> {
    if (auto run = co_await replay_actions(std::move(remote), std::move(path), std::move(key));
        !run) {
      log::error("mail actions", run.error().full());
    }
  }(remote, std::move(path), std::move(key)))
      .detach();
}

async::Task<Result<std::vector<RemoteReply>>> replay_action(RemoteContent remote,
                                                            RemoteCredentials credentials,
                                                            QueuedAction queued,
                                                            std::vector<std::string> message_ids) {
  auto planned = CO_TRY(plan(queued, message_ids));
  std::vector<RemoteReply> replies;
  for (auto& entry : planned) {
    std::vector<std::string_view> segments(entry.segments.begin(), entry.segments.end());
    auto request = RemoteContent::authorized(std::move(entry.method),
                                             CO_TRY(RemoteContent::url(credentials.base, segments)),
                                             credentials);
    request.headers.set("content-type", "application/json");
    request.headers.set("idempotency-key", queued.id);
    request.body = std::move(entry.body);
    request.options.total_timeout = kRequestTimeout;
    auto response =
        CO_TRY(context(co_await remote.send(std::move(request)), "replay remote action"));
    auto reply = CO_TRY(co_await RemoteReply::read(std::move(response)));
    const bool stop = !is_2xx(reply.status);
    replies.push_back(std::move(reply));
    if (stop) break;
  }
  co_return replies;
}

Result<void> materialize_replayed_send(Bucket& bucket, const QueuedAction& queued,
                                       std::span<const RemoteReply> replies) {
  const auto* send = std::get_if<intent::Send>(&queued.intent.value);
  if (!send) return fail("action is not a send");
  if (replies.empty()) return fail("send replay has no reply");
  auto receipt = TRY(json::read<SendReceipt>(replies.front().body));
  if (receipt.message_id != send->message_id) {
    return fail("remote send returned a different message_id");
  }
  auto known = TRY(accounts(bucket));
  auto account = std::ranges::find(known, send->account, &AccountRecord::name);
  if (account == known.end()) {
    return fail(std::format("queued send references unknown account {}", quoted(send->account)));
  }
  auto message = TRY(outgoing_message(send->draft, send->message_id, send->from_name, send->to,
                                      send->cc, send->bcc, send->body_text, send->body_html,
                                      send->in_reply_to, send->references));
  auto raw = TRY(message.to_rfc822(MessageDate::now()));
  // The mirror may have brought the hosted copy first (its reply was lost, say, and came again
  // from the kept answer). Ours would carry a later date and stay, as the mirror never rewrites a
  // row it already holds, so the two copies would differ for good.
  TRY(bucket.materialize_sent({account->name, account->email}, message, std::nullopt, raw, false));
  return {};
}

}  // namespace zarno::server::api
