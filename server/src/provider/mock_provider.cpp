/*
 * Plays a mail provider from memory: a pull hands out the messages given at construction, and
 * changes and sends are logged without reaching a server. A batch runs item by item through the
 * single write-back, which logs the change and has a visitor build its confirmation. Held
 * messages, write log and send log each have a mutex; raw bytes, folders and cursor are only read
 * after construction and need none.
 */
#include "server/src/provider/mock_provider.hpp"

#include <algorithm>
#include <format>

namespace zarno::server::provider {
namespace {

// An IMAP handle gets the new mailbox name but keeps its UID and UIDVALIDITY: INBOX with UID 42
// becomes Archive with UID 42. A JMAP handle names no mailbox and stays as it is.
Moved moved_to(const ProviderRef& provider_ref, Folder folder) {
  ProviderRef moved = provider_ref;
  if (auto* imap = std::get_if<Imap>(&moved)) imap->mailbox = folder.name;
  return Moved{{folder}, {folder}, std::move(moved)};
}

}  // namespace

WriteBackConfirmation mock_confirmation(const ProviderRef& provider_ref,
                                        const WriteAction& action) {
  struct Confirmation {
    const ProviderRef& provider_ref;

    WriteBackConfirmation operator()(const MarkRead&) const { return Read{}; }
    WriteBackConfirmation operator()(const MarkUnread&) const { return Unread{}; }
    WriteBackConfirmation operator()(const Pin&) const { return Pinned{true}; }
    WriteBackConfirmation operator()(const Unpin&) const { return Unpinned{}; }
    WriteBackConfirmation operator()(const Delete&) const { return Deleted{}; }
    WriteBackConfirmation operator()(const Archive&) const {
      return moved_to(provider_ref, Folder{"Archive", "archive"});
    }
    WriteBackConfirmation operator()(const Trash&) const {
      return moved_to(provider_ref, Folder{"Trash", "trash"});
    }
    WriteBackConfirmation operator()(const Move& move) const {
      return moved_to(provider_ref, Folder{move.folder, std::nullopt});
    }
  };
  // The visitor needs an overload for each alternative, so a new WriteAction does not compile
  // until its confirmation is chosen here.
  return std::visit(Confirmation{provider_ref}, action);
}

MockProvider::MockProvider(std::vector<RawMessage> messages, SyncCursor cursor)
    : cursor_(std::move(cursor)), messages_(std::move(messages)) {
  // The loop reads the member because the parameter is already moved from. The bytes are copied so
  // that fetch_raw still finds them after pull has emptied messages_.
  raw_.reserve(messages_.size());
  for (const auto& message : messages_) {
    raw_.emplace_back(message.metadata.provider_ref, message.raw);
    for (const auto& folder : message.metadata.folders) {
      // The first folder seen under a name also fixes its role; a later one with that name is
      // dropped even if its role differs.
      if (std::ranges::find(folders_, folder.name, &Folder::name) == folders_.end()) {
        folders_.push_back(folder);
      }
    }
  }
}

MockProvider MockProvider::empty() {
  return MockProvider({}, SyncCursor{JmapCursor{"demo", 0, true, true, true}});
}

Pull MockProvider::pull() {
  std::vector<RawMessage> taken;
  {
    std::lock_guard lock(messages_mutex_);
    // Swapping under the lock gives the messages to just one of two concurrent pulls.
    taken.swap(messages_);
  }
  Pull batch;
  batch.messages = std::move(taken);
  batch.folders = folders_;
  batch.cursor = cursor_;
  return batch;
}

async::Task<Result<WriteBackOutcome>> MockProvider::write_back(ProviderRef provider_ref,
                                                               WriteAction action) {
  {
    std::lock_guard lock(writes_mutex_);
    writes_.emplace_back(provider_ref, action);
  }
  co_return Confirmed{mock_confirmation(provider_ref, action)};
}

async::Task<Result<std::vector<std::pair<std::string, WriteBackOutcome>>>>
MockProvider::write_back_batch(std::vector<WriteBackItem> items) {
  std::vector<std::pair<std::string, WriteBackOutcome>> outcomes;
  outcomes.reserve(items.size());
  for (auto& item : items) {
    auto outcome =
        CO_TRY(co_await write_back(std::move(item.provider_ref), std::move(item.action)));
    outcomes.emplace_back(std::move(item.message_id), std::move(outcome));
  }
  co_return outcomes;
}

async::Task<Result<SentMessage>> MockProvider::send(OutgoingMessage message) {
  // The bytes are built before the message is moved into the log, so a message that cannot be
  // built fails without being logged.
  auto raw = CO_TRY(message.to_rfc822(MessageDate::now()));
  {
    std::lock_guard lock(sent_mutex_);
    sent_.push_back(std::move(message));
  }
  co_return SentMessage{std::move(raw), std::nullopt};
}

async::Task<Result<std::string>> MockProvider::fetch_raw(ProviderRef provider_ref) {
  auto found = std::ranges::find(raw_, provider_ref, &std::pair<ProviderRef, std::string>::first);
  if (found == raw_.end()) {
    co_return fail(std::format("mock provider has no message {}", debug_text(provider_ref)));
  }
  co_return found->second;
}

std::vector<std::pair<ProviderRef, WriteAction>> MockProvider::writes() const {
  std::lock_guard lock(writes_mutex_);
  return writes_;
}

std::vector<OutgoingMessage> MockProvider::sent() const {
  std::lock_guard lock(sent_mutex_);
  return sent_;
}

}  // namespace zarno::server::provider
