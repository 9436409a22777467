/*
 * Applies a batch of mail actions to a JMAP account and reports one outcome per item, in the order
 * of the items. Emails are first read as they stand, the actions on one email are merged into one
 * change, and the changes go out in Email/set calls cut to the server's limits. Emails without a
 * decided outcome are then read again, and each action is confirmed only by what that second read
 * shows. Outcomes come from three places: `refused` by item index, `decided` by email id, and
 * `verify_write_back` for the rest. A failure to connect, an error in the first reads or a
 * transport failure fails the batch as a whole.
 */
#include "server/src/provider/jmap/write_back.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <map>
#include <set>

namespace zarno::server::provider::jmap {
namespace {

// A mailbox without a role matches no role, and the first match wins. The pointer leads into
// `mailboxes`, so the vector must outlive it unchanged.
const Mailbox* with_role(const std::vector<Mailbox>& mailboxes, std::string_view role) {
  for (const auto& mailbox : mailboxes) {
    if (mailbox.role == role) return &mailbox;
  }
  return nullptr;
}

Error missing_role(std::string_view account, std::string_view label) {
  return Error(std::format("JMAP account {} has no {} mailbox", account, label));
}

// JMAP writes the set of an email's mailboxes as an object of id to true. Sent as the whole
// mailboxIds value, this takes the email out of its other mailboxes.
json::Object only_in(const std::string& id) {
  json::Object membership;
  membership[id] = true;
  return membership;
}

json::Object membership_of(const std::map<std::string, bool>& ids) {
  json::Object object;
  for (const auto& [id, on] : ids) object[id] = on;
  return object;
}

// Equal keys with equal values, whatever their order.
bool same_membership(const json::Object& a, const json::Object& b) {
  // With equal sizes, finding each key of `a` in `b` already proves that `b` has no extra key, so
  // one pass is enough.
  if (a.size() != b.size()) return false;
  for (const auto& entry : a) {
    const auto* other = b.if_contains(entry.key());
    if (other == nullptr || *other != entry.value()) return false;
  }
  return true;
}

std::string stale_email(const std::string& id) {
  return std::format("stale JMAP handle for email id {}", quoted(id));
}

// Mailbox/get is called only when an item passes this test. Another action whose patch looks up a
// mailbox has to be listed here, or it would be given an empty list.
bool needs_mailboxes(const WriteAction& action) {
  return std::holds_alternative<Archive>(action) || std::holds_alternative<Trash>(action) ||
         std::holds_alternative<Move>(action);
}

// A positive integer limit of the core capability, or none.
std::optional<std::size_t> core_limit(const json::Value& capabilities, std::string_view name) {
  const auto* object = capabilities.if_object();
  if (object == nullptr) return std::nullopt;
  const auto* core = object->if_contains("urn:ietf:params:jmap:core");
  if (core == nullptr || !core->is_object()) return std::nullopt;
  const auto* limit = core->as_object().if_contains(name);
  if (limit == nullptr) return std::nullopt;
  // The number may be held as unsigned or signed, so both are tried. Zero counts as no limit,
  // because `chunks` steps by the limit and would never advance.
  if (limit->is_uint64() && limit->as_uint64() > 0) return limit->as_uint64();
  if (limit->is_int64() && limit->as_int64() > 0) return limit->as_int64();
  return std::nullopt;
}

// Five ids with a limit of 2 give chunks of 2, 2 and 1; without a limit they form one chunk. An
// empty list gives no chunk, so the loops over the result send no request for it.
template <class T>
std::vector<std::vector<T>> chunks(const std::vector<T>& all, std::optional<std::size_t> limit) {
  std::vector<std::vector<T>> out;
  const std::size_t size = limit.value_or(std::max<std::size_t>(all.size(), 1));
  for (std::size_t at = 0; at < all.size(); at += size) {
    out.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + size));
  }
  return out;
}

json::Array strings(const std::vector<std::string>& list) {
  json::Array array;
  for (const auto& item : list) array.emplace_back(json::String(item));
  return array;
}

json::Value email_get_arguments(const std::string& account_id,
                                const std::vector<std::string>& ids) {
  json::Object arguments;
  arguments["accountId"] = json::String(account_id);
  arguments["ids"] = strings(ids);
  // These match the fields of `EmailRef`, of which id and mailboxIds are required. The reads
  // before and after the write both use them, so their results are comparable.
  arguments["properties"] = strings({"id", "mailboxIds", "keywords"});
  return arguments;
}

// What a flag action means on the server: the keyword, whether it should be present, the outcome
// when that is confirmed, and the words that complete "JMAP email id ... was not ...".
struct Keyword {
  std::string_view name;
  bool wanted;
  WriteBackConfirmation confirmation;
  std::string_view label;
};

// Used for both building the patch and checking the result, so the two cannot disagree about a
// keyword. None means that the action is not about a keyword.
std::optional<Keyword> keyword_of(const WriteAction& action) {
  if (std::holds_alternative<MarkRead>(action))
    return Keyword{"$seen", true, Read{}, "marked read"};
  if (std::holds_alternative<MarkUnread>(action)) {
    return Keyword{"$seen", false, Unread{}, "marked unread"};
  }
  if (std::holds_alternative<Pin>(action)) {
    return Keyword{"$flagged", true, Pinned{.on_provider = true}, "pinned"};
  }
  if (std::holds_alternative<Unpin>(action)) {
    return Keyword{"$flagged", false, Unpinned{}, "unpinned"};
  }
  return std::nullopt;
}

}  // namespace

// Matches the exact name, not the role. If several mailboxes share the name, the first in the list
// is taken.
Result<std::string> mailbox_id(const std::vector<Mailbox>& mailboxes, std::string_view account,
                               std::string_view folder) {
  for (const auto& mailbox : mailboxes) {
    if (mailbox.name == folder) return mailbox.id;
  }
  return fail(std::format("JMAP account {} has no mailbox {}", account, quoted(folder)));
}

std::vector<Folder> folder_list(const std::vector<Mailbox>& mailboxes) {
  std::vector<Folder> folders;
  folders.reserve(mailboxes.size());
  for (const auto& mailbox : mailboxes) folders.push_back({mailbox.name, mailbox.role});
  return folders;
}

// Three results are possible: an object to send as the email's update, none when the email is to
// be destroyed, and an error when a needed mailbox does not exist.
Result<std::optional<json::Object>> write_back_patch(const AccountRecord& account,
                                                     const WriteAction& action,
                                                     const EmailRef& email,
                                                     const std::vector<Mailbox>& mailboxes) {
  json::Object patch;
  if (auto keyword = keyword_of(action)) {
    // A path such as "keywords/$seen" changes that one keyword and leaves the others alone. In a
    // JMAP patch true sets it and null removes it.
    const std::string key = std::format("keywords/{}", keyword->name);
    if (keyword->wanted) {
      patch[key] = true;
    } else {
      patch[key] = nullptr;
    }
    return patch;
  }
  if (std::holds_alternative<Delete>(action)) return std::nullopt;
  if (std::holds_alternative<Archive>(action)) {
    // Archiving starts from the current membership, so other mailboxes are kept: an email in inbox
    // and work ends up in work and archive. Trash and Move below replace the membership with a
    // single mailbox instead.
    json::Object membership = membership_of(email.mailbox_ids);
    const Mailbox* inbox = with_role(mailboxes, "inbox");
    if (inbox == nullptr) return fail(missing_role(account.name, "Inbox"));
    json::erase(membership, inbox->id);
    const Mailbox* archive = with_role(mailboxes, "archive");
    if (archive == nullptr) return fail(missing_role(account.name, "Archive"));
    membership[archive->id] = true;
    patch["mailboxIds"] = std::move(membership);
    return patch;
  }
  if (std::holds_alternative<Trash>(action)) {
    const Mailbox* trash = with_role(mailboxes, "trash");
    if (trash == nullptr) return fail(missing_role(account.name, "Trash"));
    patch["mailboxIds"] = only_in(trash->id);
    return patch;
  }
  // Whatever gets this far is taken to be a Move, and `std::get` throws for another alternative. A
  // new action needs its own branch above.
  const auto id = TRY(mailbox_id(mailboxes, account.name, std::get<Move>(action).folder));
  patch["mailboxIds"] = only_in(id);
  return patch;
}

// `after` is null when the second read did not return the email, which confirms a Delete and
// leaves other actions unconfirmed. `expected` is the mailboxIds value of this item's own patch,
// null if it had none.
WriteBackOutcome verify_write_back(const std::string& email_id, const WriteAction& action,
                                   const EmailRef* after, const json::Value* expected,
                                   const std::vector<Mailbox>& mailboxes) {
  if (std::holds_alternative<Delete>(action)) {
    if (after == nullptr) return Confirmed{Deleted{}};
    return Unconfirmed{std::format("JMAP email id {} still exists after delete", quoted(email_id))};
  }
  if (after == nullptr) {
    return Unconfirmed{
        std::format("JMAP Email/get omitted email id {} after update", quoted(email_id))};
  }
  if (auto keyword = keyword_of(action)) {
    const auto found = after->keywords.find(std::string(keyword->name));
    // A wanted keyword must be present and true, an unwanted one must be absent. An entry of
    // "$seen": false therefore confirms neither MarkRead nor MarkUnread.
    const bool confirmed = keyword->wanted ? found != after->keywords.end() && found->second
                                           : found == after->keywords.end();
    if (confirmed) return Confirmed{keyword->confirmation};
    return Unconfirmed{
        std::format("JMAP email id {} was not {}", quoted(email_id), keyword->label)};
  }
  const json::Object membership = membership_of(after->mailbox_ids);
  if (expected == nullptr || !expected->is_object() ||
      !same_membership(expected->as_object(), membership)) {
    return Unconfirmed{
        std::format("JMAP email id {} has unexpected mailbox membership", quoted(email_id))};
  }
  std::vector<Folder> folders;
  for (const auto& mailbox : mailboxes) {
    if (after->mailbox_ids.contains(mailbox.id)) folders.push_back({mailbox.name, mailbox.role});
  }
  // The list was read before the write, so the email may be in a mailbox it lacks. With ids m1 and
  // m9 and only m1 in the list, one folder stands against two ids, and the move is not confirmed
  // with an incomplete folder list.
  if (folders.size() != after->mailbox_ids.size()) {
    return Unconfirmed{
        std::format("JMAP email id {} has unmappable mailbox membership", quoted(email_id))};
  }
  return Confirmed{Moved{.folders = std::move(folders),
                         .account_folders = folder_list(mailboxes),
                         .provider_ref = Jmap{email_id}}};
}

// Looks for the client's creation id first among the refusals, then among the created objects:
// {"draft": {"id": "M7"}} gives M7 for "draft". An answer that mentions it in neither map is an
// error as well. `reply` is held by value, so the map references below stay valid.
Result<std::string> created_id(EmailSet reply, std::string_view creation_id,
                               std::string_view method) {
  const std::string key(creation_id);
  const auto& refused = null_as_empty(reply.not_created);
  if (const auto found = refused.find(key); found != refused.end()) {
    return fail(std::format("JMAP {} failed: {}", method, found->second.type));
  }
  const auto& created = null_as_empty(reply.created);
  if (const auto found = created.find(key); found != created.end()) return found->second.id;
  return fail(std::format("JMAP {} did not create {}", method, quoted(creation_id)));
}

async::Task<Result<Outcomes>> write_back_items(AccountRecord account,
                                               std::vector<WriteBackItem> items) {
  // Per item: its own outcome when only it could not be written (a handle of another protocol,
  // left from before the account changed, or no mailbox to receive it).
  std::vector<std::optional<WriteBackOutcome>> refused(items.size());
  // Parallel to `items`; the entry of an item refused in this loop stays empty and is not used for
  // lookups.
  std::vector<std::string> email_ids(items.size());
  std::vector<std::string> unique;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* handle = std::get_if<Jmap>(&items[i].provider_ref);
    if (handle == nullptr) {
      refused[i] = StaleHandle{"expected a JMAP provider handle"};
      continue;
    }
    email_ids[i] = handle->email_id;
    unique.push_back(handle->email_id);
  }
  // `std::ranges::unique` drops only neighbouring duplicates, hence the sort: e2, e1, e2 becomes
  // e1, e2. Several items for one email thus share one read and one change.
  std::ranges::sort(unique);
  unique.erase(std::ranges::unique(unique).begin(), unique.end());
  // Each item was refused above, or there were none, so the answer is given without connecting and
  // `*refused[i]` always holds a value.
  if (unique.empty()) {
    Outcomes result;
    for (std::size_t i = 0; i < items.size(); ++i)
      result.emplace_back(items[i].message_id, *refused[i]);
    co_return result;
  }

  auto client = operation_client();
  const auto connection = CO_TRY(co_await connect(client, account));
  const std::string& api = connection.session.api_url;
  const std::string& auth = connection.authorization;
  const auto get_limit = core_limit(connection.session.capabilities, "maxObjectsInGet");
  const auto set_limit = core_limit(connection.session.capabilities, "maxObjectsInSet");

  std::map<std::string, EmailRef> before;
  // An error here ends the batch, which is still possible because nothing has been written yet.
  for (const auto& chunk : chunks(unique, get_limit)) {
    auto got = CO_TRY(co_await call<EmailRefGet>(
        client, api, auth, "Email/get", email_get_arguments(connection.account_id, chunk)));
    for (auto& email : got.list) before.insert_or_assign(email.id, std::move(email));
  }

  // Stays empty when the batch has only keyword and delete actions, whose patch and check do not
  // look at it. Otherwise this one list serves both the patches and the final check.
  std::vector<Mailbox> mailboxes;
  if (std::ranges::any_of(items, [](const auto& item) { return needs_mailboxes(item.action); })) {
    json::Object arguments;
    arguments["accountId"] = json::String(connection.account_id);
    arguments["properties"] = strings({"id", "name", "role"});
    mailboxes = CO_TRY(co_await call<MailboxGet>(client, api, auth, "Mailbox/get",
                                                 json::Value(std::move(arguments))))
                    .list;
  }

  // Keyed by email, so an entry settles the items of that email that were not refused on their
  // own.
  std::map<std::string, WriteBackOutcome> decided;
  std::vector<std::optional<json::Value>> expected(items.size());
  std::map<std::string, std::optional<json::Object>> changes;  // None: destroy.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (refused[i]) continue;
    const std::string& id = email_ids[i];
    const auto found = before.find(id);
    // The id was asked for but not returned, so the email is gone from the server.
    if (found == before.end()) {
      decided.insert_or_assign(id, StaleHandle{stale_email(id)});
      continue;
    }
    auto patch = write_back_patch(account, items[i].action, found->second, mailboxes);
    // Only this item is given up. Other actions on the same email still go out.
    if (!patch) {
      refused[i] = Unconfirmed{patch.error().text()};
      continue;
    }
    // Destroying replaces what earlier items wanted for this email. The `try_emplace` below keeps
    // an existing none, so later patches are dropped too: MarkRead then Delete and Delete then Pin
    // both end as a destroy.
    if (!*patch) {
      changes.insert_or_assign(id, std::nullopt);
      continue;
    }
    auto [entry, created] = changes.try_emplace(id, json::Object());
    if (entry->second) {
      // Patches are merged member by member, so MarkRead and Move become one update with
      // "keywords/$seen" and mailboxIds. When two items both set mailboxIds the later one wins,
      // and each is still checked against its own expected value.
      for (const auto& member : **patch) (*entry->second)[member.key()] = member.value();
    }
    if (const auto* membership = (*patch)->if_contains("mailboxIds")) expected[i] = *membership;
  }

  std::vector<std::string> changed;
  changed.reserve(changes.size());
  for (const auto& [id, change] : changes) changed.push_back(id);
  // Updates and destroys count together towards maxObjectsInSet, so they are chunked as one list
  // and separated only inside the chunk.
  for (const auto& chunk : chunks(changed, set_limit)) {
    json::Object update;
    json::Array destroy;
    for (const auto& id : chunk) {
      if (const auto& change = changes.at(id)) {
        update[id] = *change;
      } else {
        destroy.emplace_back(json::String(id));
      }
    }
    json::Object arguments;
    arguments["accountId"] = json::String(connection.account_id);
    if (!update.empty()) arguments["update"] = std::move(update);
    if (!destroy.empty()) arguments["destroy"] = std::move(destroy);
    // The result is kept rather than passed through `CO_TRY`, because a server's error answer
    // settles only the emails of this chunk while the following chunks are still sent.
    auto reply =
        co_await call<EmailSet>(client, api, auth, "Email/set", json::Value(std::move(arguments)));
    // Without the server's answer the writes are neither done nor refused: they stay queued.
    if (!reply && http::client::is_transport(reply.error())) co_return fail(reply.error());
    for (const auto& id : chunk) {
      if (!reply) {
        decided.insert_or_assign(id, Unconfirmed{reply.error().text()});
        continue;
      }
      const auto& errors =
          changes.at(id) ? null_as_empty(reply->not_updated) : null_as_empty(reply->not_destroyed);
      const auto error = errors.find(id);
      // Not being listed as an error is not yet taken as success. The email stays undecided and
      // the second read judges it.
      if (error == errors.end()) continue;
      // The email was there in the first read and disappeared before the write, so its handle is
      // stale like one that was never found.
      if (error->second.type == "notFound") {
        decided.insert_or_assign(id, StaleHandle{stale_email(id)});
      } else {
        decided.insert_or_assign(id, Unconfirmed{std::format("JMAP Email/set failed for {}: {}",
                                                             quoted(id), error->second.type)});
      }
    }
  }

  // Destroyed emails are read again as well, since their absence from the answer is what confirms
  // the Delete.
  std::vector<std::string> reread;
  for (const auto& id : unique) {
    if (!decided.contains(id)) reread.push_back(id);
  }
  std::map<std::string, EmailRef> after;
  for (const auto& chunk : chunks(reread, get_limit)) {
    auto got = co_await call<EmailRefGet>(client, api, auth, "Email/get",
                                          email_get_arguments(connection.account_id, chunk));
    // As with Email/set, a lost connection fails the batch, while an error answer marks only the
    // emails of this chunk as unconfirmed.
    if (!got && http::client::is_transport(got.error())) co_return fail(got.error());
    if (!got) {
      for (const auto& id : chunk) decided.insert_or_assign(id, Unconfirmed{got.error().text()});
      continue;
    }
    for (auto& email : got->list) after.insert_or_assign(email.id, std::move(email));
  }

  Outcomes result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& id = email_ids[i];
    // The order matters: an item's own refusal goes before the outcome of its email, and only an
    // item with neither is checked against the second read.
    if (refused[i]) {
      result.emplace_back(items[i].message_id, *refused[i]);
    } else if (const auto found = decided.find(id); found != decided.end()) {
      result.emplace_back(items[i].message_id, found->second);
    } else {
      const auto read = after.find(id);
      result.emplace_back(
          items[i].message_id,
          verify_write_back(id, items[i].action, read == after.end() ? nullptr : &read->second,
                            expected[i] ? &*expected[i] : nullptr, mailboxes));
    }
  }
  co_return result;
}

async::Task<Result<Outcomes>> write_back_batch(AccountRecord account,
                                               std::vector<WriteBackItem> items) {
  co_return co_await write_back_items(std::move(account), std::move(items));
}

}  // namespace zarno::server::provider::jmap
