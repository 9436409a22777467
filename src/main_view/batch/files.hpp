#pragma once

#include <string>

#include "model/src/list_rows.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "src/client/client.hpp"

// Opening and saving an attached file: its bytes fetched through the API, written through the
// window's file commands and opened with the desktop's default application. Runs on the
// asynchronous runtime; takes no lock of the window.
namespace zarno::main_view::files {

// Writes the file into the private folder "zarno" of the temporary directory, under its safe
// name (a file of the same name is replaced), and opens it.
async::Task<client::ApiResult<void>> open(model::FileRow file, client::Client client);

// Asks where to save the file, offering its safe name, and writes it there. Gives the name the
// file was written under, which the person may have changed in the dialog. A dismissed dialog
// ends with "cancelled".
async::Task<client::ApiResult<std::string>> save(model::FileRow file, client::Client client);

// Makes `path` a folder that only this user can enter: created with mode 0700 when missing, and
// refused when it is a link, not a folder, or another user's; an existing folder of ours is set
// to 0700. Other users cannot then read what is written there nor put a link in its place.
Result<void> private_folder(const std::string& path);

}  // namespace zarno::main_view::files
