/*
 * Turns a hosted refusal into an error of that kind, with fixed text.
 */
#include "server/src/bucket/mirror/source.hpp"

namespace zarno::server::bucket::mirror {

Error refusal(HostedRefusal refusal) {
  switch (refusal) {
    case HostedRefusal::account_deleted:
      return Error(refusal, "Your Zarno account was deleted. Sign in again.");
    case HostedRefusal::workspace_starting: return Error(refusal, "the workspace is starting");
  }
  // Reached only by a value outside the two enumerators.
  return Error(refusal, "the hosted service refused");
}

}  // namespace zarno::server::bucket::mirror
