#pragma once

#include "server/src/api/accounts.hpp"
#include "server/src/bucket/accounts.hpp"

// The mail account records of the API as the settings window reads and sends them: the server's
// own, so that both sides read and write the same JSON.
namespace zarno::text {

// A stored mail account as the API gives it; the stored password is never part of it.
using server::AccountResponse;
// The body that creates an account.
using server::api::CreateAccountRequest;
// The body that changes an account: a member left out keeps the stored value, a null clears it.
using server::api::PatchAccountRequest;

}  // namespace zarno::text
