#include <algorithm>
#include <filesystem>
#include <format>
#include <iostream>
#include <system_error>

#include "platform/src/async/blocking.hpp"
#include "platform/src/base64.hpp"
#include "platform/src/files.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/security/app_url.hpp"
#include "ravu/core/security/isolation.hpp"
#include "src/compose_view/attachment.hpp"
#include "src/compose_view/compose_view.hpp"

namespace zarno::compose_view {

std::string too_large(std::string_view filename) {
  return std::format("{} is larger than {} MB and was not attached", filename,
                     kAttachmentLimit / (1024 * 1024));
}

std::optional<std::string> attachment_id() {
  auto key = ravu::isolation::generate_key();
  if (!key || key->size() < 16) return std::nullopt;
  return platform::base64::encode(std::string_view(*key).substr(0, 16),
                                  platform::base64::Alphabet::url,
                                  platform::base64::Padding::unpadded);
}

std::expected<server::bucket::DraftAttachmentInput, Unattached> attachment(
    const std::string& path) {
  const std::filesystem::path file(path);
  const auto last = file.filename().string();
  const auto filename = platform::utf8::lossy(last.empty() ? path : last);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::unexpected(Unattached{std::format("{}: {}", path, error.message())});
  if (size > kAttachmentLimit) return std::unexpected(Unattached{too_large(filename), true});
  auto bytes = platform::files::read(file);
  if (!bytes) return std::unexpected(Unattached{std::format("{}: {}", path, bytes.error().full())});
  auto id = attachment_id();
  if (!id) return std::unexpected(Unattached{"no randomness for an attachment id"});
  return server::bucket::DraftAttachmentInput{
      .id = *std::move(id),
      .filename = filename,
      .content_type = std::string(ravu::asset::mime_from_path(path)),
      .size = bytes->size(),
      .content = platform::base64::encode(*bytes),
  };
}

void ComposeView::attach() {
  auto self = weak_from_this().lock();
  if (!self || choosing_files_.exchange(true)) return;
  spawn(attach_files());
}

async::Task<void> ComposeView::attach_files() {
  auto self = shared_from_this();
  // The message the files are chosen for: another can take its place in the window while the
  // chooser stands (Write in the main window puts the one there away and opens a new one).
  const auto message_id = [&] {
    return app_->compose_message.with([](const std::optional<Message>& message) {
      return message ? std::optional(message->id) : std::nullopt;
    });
  };
  const auto chosen_for = message_id();
  json::Object arguments;
  arguments["title"] = "Attach";
  arguments["multiple"] = true;
  auto chosen = co_await invoke_->invoke("dialog:open", json::Value(std::move(arguments)));
  choosing_files_ = false;
  if (!chosen) {
    // A chooser whose window went first was dismissed with it, and no one is left to tell.
    if (window_->live()) say(*app_, chosen.error());
    co_return;
  }
  if (!chosen->is_array()) co_return;
  std::vector<std::string> paths;
  for (const auto& entry : chosen->as_array()) {
    if (entry.is_string()) paths.emplace_back(entry.as_string());
  }
  // Files are read on the blocking pool, so that a large one holds up no worker.
  auto read = co_await async::blocking([paths] {
    std::vector<std::expected<server::bucket::DraftAttachmentInput, Unattached>> out;
    out.reserve(paths.size());
    for (const auto& path : paths) out.push_back(attachment(path));
    return out;
  });
  if (message_id() != chosen_for) {
    // Files go to no message they were not chosen for.
    if (!paths.empty()) say(*app_, "The files were chosen for a message that was put away");
    co_return;
  }
  std::vector<server::bucket::DraftAttachmentInput> added;
  std::vector<std::string> refused;
  for (auto& outcome : read) {
    if (outcome) {
      added.push_back(*std::move(outcome));
    } else if (outcome.error().over_limit) {
      refused.push_back(std::move(outcome.error().text));
    } else {
      say(*app_, std::move(outcome.error().text));
    }
  }
  refuse(refused);
  update(std::move(added));
}

void ComposeView::update(std::vector<DraftAttachmentInput> added) {
  edit([&](Message& message) {
    for (auto& attachment : added) message.attachments.push_back(std::move(attachment));
  });
}

void ComposeView::remove_attachment(std::string_view id) {
  // The keyboard stays among the files: on the × of the file that takes the removed one's place,
  // else of the one before it, and on the paper clip once none is left.
  bool removed = false;
  std::optional<std::string> next;
  edit([&](Message& message) {
    auto& files = message.attachments;
    const auto at = std::ranges::find(files, id, &DraftAttachmentInput::id);
    if (at == files.end()) return;
    removed = true;
    const auto place = files.erase(at);
    if (place != files.end()) {
      next = place->id;
    } else if (!files.empty()) {
      next = files.back().id;
    }
  });
  if (!removed) return;
  if (next) {
    handle_.focus_named("attachment-remove", *next);
  } else {
    handle_.focus_named(form() == compose::BodyForm::phone ? "attach" : "attach-desk");
  }
}

}  // namespace zarno::compose_view
