#include "src/main_view/list/shown.hpp"

#include <algorithm>
#include <chrono>
#include <format>

#include "src/main_view/list/list_keys.hpp"
#include "src/text/files.hpp"

namespace zarno::main_view {
namespace {

constexpr std::int64_t kRecentSeconds = 7 * 24 * 3600;

std::int64_t date_of(const model::ViewMessage& message) { return message.date.value_or(0); }

void sort_messages(std::vector<model::ViewMessage>& messages, SortMode mode) {
  switch (mode) {
    case SortMode::unread:
      std::ranges::stable_sort(messages, [](const auto& a, const auto& b) {
        if (a.unread != b.unread) return a.unread;
        return date_of(a) > date_of(b);
      });
      break;
    case SortMode::newest: std::ranges::stable_sort(messages, std::greater{}, date_of); break;
    case SortMode::oldest: std::ranges::stable_sort(messages, std::less{}, date_of); break;
    case SortMode::relevance: break;
  }
}

}  // namespace

Target mail_target(const model::ViewMessage& message) {
  Target target{.id = message.message_id, .has_state = message.state.has_value()};
  if (message.correspondent && message.correspondent->contains('@')) {
    target.sender = message.correspondent;
  }
  return target;
}

Target file_target(const model::FileRow& file) {
  return {.id = std::format("{}#{}", file.message_id, file.part_id), .file = file};
}

const Target* Shown::target(std::string_view id) const {
  auto found = index.find(std::string(id));
  return found == index.end() ? nullptr : &targets[found->second];
}

ListKind list_kind(const ShownChoice& choice, const ShownPage& page) {
  if (page.files) return ListKind::files;
  if (choice.query.empty() && choice.view == "requests") return ListKind::requests;
  return ListKind::mail;
}

Shown shown(const ShownChoice& choice, const ShownPage& page) {
  Shown out;
  out.kind = list_kind(choice, page);
  auto mode = sort_mode(choice.sort, sort_options(choice.view, choice.query, page.files));
  out.unread_first = mode == SortMode::unread;
  if (page.messages) {
    for (const auto& message : *page.messages) {
      if (!choice.hidden || !choice.hidden->contains(message.message_id)) {
        out.messages.push_back(message);
      }
    }
    sort_messages(out.messages, mode);
    for (const auto& message : out.messages) out.targets.push_back(mail_target(message));
  }
  if (page.files) {
    out.file_total = page.files->size();
    for (const auto& file : *page.files) {
      if (choice.file_kind == "all" || text::file_kind_word(text::file_kind(
                                           file.content_type, file.filename)) == choice.file_kind) {
        out.files.push_back(file);
      }
    }
    const auto cutoff = choice.now - kRecentSeconds;
    std::ranges::stable_partition(
        out.files, [&](const model::FileRow& file) { return file.date.value_or(0) >= cutoff; });
    for (const auto& file : out.files) out.targets.push_back(file_target(file));
  }
  for (std::size_t i = 0; i < out.targets.size(); ++i) out.index[out.targets[i].id] = i;
  return out;
}

std::string unread_position(const Shown& shown, const std::optional<std::string>& page) {
  std::vector<const model::ViewMessage*> unread;
  for (const auto& message : shown.messages) {
    if (message.unread) unread.push_back(&message);
  }
  if (unread.empty()) return {};
  if (page) {
    auto at = std::ranges::find(unread, *page, &model::ViewMessage::message_id);
    if (at != unread.end()) {
      return std::format("{} of {} unread", at - unread.begin() + 1, unread.size());
    }
  }
  return std::format("{} unread", unread.size());
}

std::string stream::at(const MainState& state) { return at(state.view, state.query, state.within); }

std::string stream::to(const MainState& state) { return to(state.view, state.query); }

ShownPage current_page(const MainState& state) {
  if (!state.loaded || state.loaded->at != stream::at(state)) return {};
  if (auto* messages = std::get_if<std::vector<model::ViewMessage>>(&state.loaded->rows)) {
    return {.messages = messages};
  }
  return {.files = &std::get<std::vector<model::FileRow>>(state.loaded->rows)};
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Shown shown(const MainState& state, std::int64_t now) {
  return shown({.view = state.view,
                .query = state.query,
                .sort = state.sort,
                .file_kind = state.file_kind,
                .hidden = &state.hidden,
                .now = now},
               current_page(state));
}

}  // namespace zarno::main_view
