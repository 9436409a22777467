#pragma once

#include <string_view>

#include "platform/src/async/task.hpp"
#include "src/client/client.hpp"
#include "src/main_view/batch/verb.hpp"
#include "src/main_view/state.hpp"

namespace zarno::main_view {

// Why a screening or routing of a row without a sender address fails before anything is sent.
inline constexpr std::string_view kNoSender = "That row has no sender address.";

// Carries the verb out on one target: the matching request through the client, or, for the file
// verbs, the file steps of the window's commands. Changes no window state and shows nothing; a
// screening or routing of a row without a sender, and a file verb on a row without a file, fail
// before anything is sent. Runs on the asynchronous runtime, for many targets at once if need be.
async::Task<client::ApiResult<void>> run(Verb verb, Target target, client::Client client);

}  // namespace zarno::main_view
