#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/email/outgoing.hpp"
#include "server/src/provider/records.hpp"

// The one way the server talks to a user's mail provider.
namespace zarno::server::provider {

// A message the provider has sent: its bytes as built, Bcc field included, for the stored copy,
// and the handle of the provider's own copy when it reports one.
struct SentMessage {
  std::string raw;
  std::optional<ProviderRef> provider_ref;

  bool operator==(const SentMessage&) const = default;
};

// The failure of a send that the caller must tell from a refusal: the provider took the whole
// message and its answer was lost, so the message may have been sent. Every other failure of a
// send means it was not.
enum class SendFailure { unconfirmed };

// A mail provider: a real account's server, or the in-memory mock of the demo and of mock mode.
// Every operation is a task that fails with a text; an implementation may be used from several
// tasks at once.
class Provider {
 public:
  virtual ~Provider() = default;

  // Writes the items back, one outcome per item in item order, keyed by the item's message id.
  // Problems confined to some items come back as their outcomes; an error fails the whole batch.
  virtual async::Task<Result<std::vector<std::pair<std::string, WriteBackOutcome>>>>
  write_back_batch(std::vector<WriteBackItem> items) = 0;

  // Writes one change back.
  virtual async::Task<Result<WriteBackOutcome>> write_back(ProviderRef provider_ref,
                                                           WriteAction action) = 0;

  // Sends the message; a failure of kind `SendFailure::unconfirmed` may have sent it.
  virtual async::Task<Result<SentMessage>> send(OutgoingMessage message) = 0;

  // The raw bytes of the message with that handle.
  virtual async::Task<Result<std::string>> fetch_raw(ProviderRef provider_ref) = 0;
};

}  // namespace zarno::server::provider
