#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/src/provider/provider.hpp"

namespace zarno::server::provider {

// A provider that keeps everything in memory and confirms every change at once. The demo
// workspace fills its bucket from one; mock mode writes back to and sends through a fresh empty
// one. It logs what was written back and sent for as long as it lives; any task or thread may
// use it, each log behind its own lock, held only to append or to take.
class MockProvider final : public Provider {
 public:
  // A provider holding `messages` for the next pull, with `cursor` as its sync position. Its
  // folders are those the messages lie in, each name once, in order of first appearance.
  MockProvider(std::vector<RawMessage> messages, SyncCursor cursor);

  // A provider with no messages and the demo's JMAP cursor: state "demo", all synced.
  static MockProvider empty();

  // Takes every held message out (a second pull finds none), with the folders and the cursor.
  Pull pull();

  // Logs the change and confirms it: flags as asked; archive, trash and move as a move to the
  // folder "Archive", "Trash" or the named one, the handle following the message there.
  async::Task<Result<WriteBackOutcome>> write_back(ProviderRef provider_ref,
                                                   WriteAction action) override;
  async::Task<Result<std::vector<std::pair<std::string, WriteBackOutcome>>>> write_back_batch(
      std::vector<WriteBackItem> items) override;
  // Keeps a copy of the message and gives its bytes, built and dated now, without a handle.
  async::Task<Result<SentMessage>> send(OutgoingMessage message) override;
  // The bytes of a message given at creation; another handle fails.
  async::Task<Result<std::string>> fetch_raw(ProviderRef provider_ref) override;

  // The folders that every pull reports; fixed at creation.
  const std::vector<Folder>& folders() const { return folders_; }
  // Copies of the write-back and send logs so far.
  std::vector<std::pair<ProviderRef, WriteAction>> writes() const;
  std::vector<OutgoingMessage> sent() const;

 private:
  std::vector<std::pair<ProviderRef, std::string>> raw_;
  std::vector<Folder> folders_;
  SyncCursor cursor_;

  mutable std::mutex messages_mutex_;
  std::vector<RawMessage> messages_;
  mutable std::mutex writes_mutex_;
  std::vector<std::pair<ProviderRef, WriteAction>> writes_;
  mutable std::mutex sent_mutex_;
  std::vector<OutgoingMessage> sent_;
};

// What the provider shows after the mock wrote `action` back for the message `provider_ref`.
WriteBackConfirmation mock_confirmation(const ProviderRef& provider_ref, const WriteAction& action);

}  // namespace zarno::server::provider
