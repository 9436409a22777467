#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"

namespace zarno::app {
class App;
}

// The desk's copies of what a person writes that nothing else holds yet: a message being written
// or waiting out its undo time (src/compose_view/unsent.hpp), a conversation's note or new name
// being typed in the main window's reader, a settings form changed and not yet saved. A crash, a
// kill or a power cut takes the application state with it; these copies are what the next start
// finds.
//
// Each copy has a folder of its own in the current workspace copy's folder "unsent", named for
// its kind and its id: its record, one file named by its kind, and the files it keeps beside it,
// each written once under its name. Every file is its owner's alone and is replaced whole (a
// flushed temporary file renamed over it), so a stop at any moment leaves the copy before or the
// copy after. Every function but `folder` touches files and may block: call it from the blocking
// pool (or a test), never from the GTK thread. Each takes the `Hold` of the one lock of the process
// that orders every change to the copies, so that a caller may read what it copies and write it
// under one hold.
namespace zarno::engine::desk {

// What a copy keeps: the start of its folders' names and the name of its record. A kind's
// folders are told apart from the others' by their start; the message's is empty, its folder
// names are the id's bytes in hexadecimal alone.
struct Kind {
  std::string_view prefix;
  std::string_view record;
};

inline constexpr Kind kMessage{.prefix = "", .record = "message.json"};
// A conversation's note being written in the reader; its id is the conversation's.
inline constexpr Kind kNote{.prefix = "note-", .record = "note.json"};
// A conversation's new name being typed in the reader; its id is the conversation's.
inline constexpr Kind kName{.prefix = "name-", .record = "name.json"};
// The forms of the settings window that hold unsaved changes; its id is the window's.
inline constexpr Kind kForms{.prefix = "form-", .record = "form.json"};

// The one lock of the copies, held.
class Hold {
 public:
  Hold();

 private:
  std::lock_guard<std::mutex> guard_;
};

// A file kept beside a record: its name in the copy's folder and, when it is not there yet, its
// bytes. A file already there is never written again.
struct Beside {
  std::string name;
  std::optional<std::string> bytes;
};

// A file name for any id: its bytes in hexadecimal.
std::string file_name(std::string_view id);

// The folder of the copy of that kind and id; none while no workspace copy is open. Touches no
// file: any thread may call it, without the hold.
Result<std::optional<std::filesystem::path>> folder(const app::App& app, const Kind& kind,
                                                    std::string_view id);

// Keeps `record` as the copy's record, with the files beside it; a file of the folder that is
// neither goes. A record unchanged since this process wrote it is not written again. Nothing
// while no workspace copy is open.
Result<void> write(const Hold& hold, const app::App& app, const Kind& kind, std::string_view id,
                   std::string_view record, std::vector<Beside> beside = {});

// Takes the copy away with its folder; having none is no error, and a failure is printed.
void remove(const Hold& hold, const app::App& app, const Kind& kind, std::string_view id);
void remove_folder(const Hold& hold, const std::filesystem::path& at);

// A copy as a stop left it: its folder and its record's text.
struct Found {
  std::filesystem::path folder;
  std::string record;
};

// The copies of that kind that this process did not write: those a stop left behind. A folder
// stopped before its first record was written held nothing and goes; one whose record cannot be
// read is printed and left where it is.
std::vector<Found> left_behind(const Hold& hold, const app::App& app, const Kind& kind);

// Makes a copy found left behind this process's own, as if it had written it: it is not found
// again.
void take(const Hold& hold, const std::filesystem::path& at);

// A copy left behind, read as its record.
template <class Record>
struct Taken {
  std::filesystem::path folder;
  Record record;
};

// The copies of that kind a stop left behind whose records read as `Record`, each taken as this
// process's own so that it is found once; a copy that cannot be read is printed and left.
template <class Record>
std::vector<Taken<Record>> take_left(const Hold& hold, const app::App& app, const Kind& kind) {
  std::vector<Taken<Record>> taken;
  for (auto& copy : left_behind(hold, app, kind)) {
    auto record = platform::json::read<Record>(copy.record);
    if (!record) {
      platform::log::error("unsent", "a copy could not be read",
                           {{"folder", copy.folder.string()}, {"error", record.error().text()}});
      continue;
    }
    take(hold, copy.folder);
    taken.push_back({.folder = std::move(copy.folder), .record = *std::move(record)});
  }
  return taken;
}

}  // namespace zarno::engine::desk
