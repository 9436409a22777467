#pragma once

#include "server/src/bucket/accounts.hpp"
#include "server/src/provider/provider.hpp"

namespace zarno::server::provider {

// The provider of a real mail account: every operation goes to the IMAP side (with SMTP for
// sending) or to the JMAP side by the account's provider kind. It keeps nothing between calls,
// so several may run at once; one is made for each operation or batch.
class RealProvider final : public Provider {
 public:
  explicit RealProvider(AccountRecord account) : account_(std::move(account)) {}

  async::Task<Result<std::vector<std::pair<std::string, WriteBackOutcome>>>> write_back_batch(
      std::vector<WriteBackItem> items) override;
  // The batch write-back with this one item.
  async::Task<Result<WriteBackOutcome>> write_back(ProviderRef provider_ref,
                                                   WriteAction action) override;
  async::Task<Result<SentMessage>> send(OutgoingMessage message) override;
  // A handle of the other provider kind fails with "stored provider handle does not match
  // account " and the account's name.
  async::Task<Result<std::string>> fetch_raw(ProviderRef provider_ref) override;

 private:
  AccountRecord account_;
};

}  // namespace zarno::server::provider
