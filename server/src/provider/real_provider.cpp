/*
 * Routes each operation on a real account to the IMAP, SMTP or JMAP functions and passes their
 * result or error on. The account's provider kind makes the choice; fetching raw bytes also
 * requires the handle to be of that kind. A single write-back is a batch of one, so both take the
 * same path.
 */
#include "server/src/provider/real_provider.hpp"

#include "server/src/provider/imap/account.hpp"
#include "server/src/provider/jmap/send.hpp"
#include "server/src/provider/jmap/session.hpp"
#include "server/src/provider/jmap/write_back.hpp"
#include "server/src/provider/smtp/submit.hpp"

namespace zarno::server::provider {

async::Task<Result<std::vector<std::pair<std::string, WriteBackOutcome>>>>
RealProvider::write_back_batch(std::vector<WriteBackItem> items) {
  if (account_.provider == ProviderKind::imap) {
    co_return co_await imap::write_back_batch(account_, std::move(items));
  }
  co_return co_await jmap::write_back_batch(account_, std::move(items));
}

async::Task<Result<WriteBackOutcome>> RealProvider::write_back(ProviderRef provider_ref,
                                                               WriteAction action) {
  std::vector<WriteBackItem> items{{"", std::move(provider_ref), std::move(action)}};
  auto outcomes = CO_TRY(co_await write_back_batch(std::move(items)));
  // Taking the front relies on the batch giving one outcome per item; a batch error has already
  // returned above. The pair's message id is dropped, which is why the item carries an empty one.
  co_return std::move(outcomes.front().second);
}

async::Task<Result<SentMessage>> RealProvider::send(OutgoingMessage message) {
  if (account_.provider == ProviderKind::jmap) {
    co_return co_await jmap::send(account_, std::move(message));
  }
  co_return SentMessage{CO_TRY(co_await smtp::send(account_, std::move(message))), std::nullopt};
}

async::Task<Result<std::string>> RealProvider::fetch_raw(ProviderRef provider_ref) {
  const bool imap_handle = std::holds_alternative<Imap>(provider_ref);
  // The two flags must agree: an IMAP handle on a JMAP account compares true with false and fails
  // before the provider is contacted.
  if (imap_handle != (account_.provider == ProviderKind::imap)) {
    co_return fail("stored provider handle does not match account " + account_.name);
  }
  if (imap_handle) co_return co_await imap::fetch_raw(account_, std::move(provider_ref));
  co_return co_await jmap::fetch_raw(account_, std::move(provider_ref));
}

}  // namespace zarno::server::provider
