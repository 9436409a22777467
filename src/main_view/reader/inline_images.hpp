#pragma once

#include <string>
#include <string_view>

#include "platform/src/async/task.hpp"
#include "server/src/api/read_records.hpp"
#include "src/client/client.hpp"
#include "src/main_view/reader/thread.hpp"

// The inline images of a conversation, fetched once per load so that drawing it needs no network.
namespace zarno::main_view::reader {

// The media type a `data:` address may carry for an attachment's content type: the type itself
// when it is exactly a type and a subtype of letters, digits, "+", "-", "." and "_"; otherwise
// "application/octet-stream" (so parameters and spaces fall back).
std::string data_type(std::string_view content_type);

// The conversation loaded for `id` with every message's `src="cid:..."` images replaced by the
// parts they name, fetched one after another through the client, and its overlong words given
// breaks (see with_word_breaks). A reference that names no attachment of its message, or whose
// part fails to load, keeps its `cid:` source. Runs on the asynchronous runtime; takes no lock.
async::Task<Thread> with_inline_images(server::api::ThreadResponse response, std::string id,
                                       client::Client client);

}  // namespace zarno::main_view::reader
