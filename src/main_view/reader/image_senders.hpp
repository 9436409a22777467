#pragma once

#include <string>
#include <string_view>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"
#include "src/client/client.hpp"
#include "src/engine/app.hpp"

// The workspace preference "load_images_from": the senders whose remote images always load.
namespace zarno::main_view::reader {

// The preferences with the sender taken out of the list when it is there and put in otherwise;
// the list is written back sorted, each address once, without the entries that are not texts,
// and replaces a value that was not a list. The other preferences are kept.
json::Value flip_sender(json::Value prefs, std::string_view sender);

// Changes whether the sender's images always load and stores the settings the server answers in
// the application's cache. The server replaces the preferences as a whole, so the change is made
// to the stored preferences: loaded first when none are cached (nothing is written when that
// fails), and one toggle at a time, each waiting for `turn` so that none starts from a list that
// another is about to replace. Runs on the asynchronous runtime; the cache's lock is taken only
// to copy in or out.
async::Task<client::ApiResult<void>> toggle_image_sender(app::App& app, client::Client client,
                                                         std::string sender, async::Mutex& turn);

}  // namespace zarno::main_view::reader
