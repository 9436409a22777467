/*
 * Turns the loaded page and the window's choices into the ordered rows of the thread list, and
 * keeps the result for reuse. The overload taking the state picks the page, compares it and the
 * choices with the memo, and rebuilds through the other overload when something differs. The
 * rebuild filters and sorts first; targets, unread positions and the index come after, since they
 * hold positions in the final order. The memo is replaced through a const state, so a caller must
 * hold the lock even though the call looks like a read.
 */
#include "src/main_view/list/shown.hpp"

#include <algorithm>
#include <chrono>
#include <format>

#include "src/main_view/list/list_keys.hpp"
#include "src/text/files.hpp"

namespace zarno::main_view {
namespace {

constexpr std::int64_t kRecentSeconds = 7 * 24 * 3600;

// A message without a date counts as 0, so under newest first it falls behind later dates, and
// under oldest first it leads them.
std::int64_t date_of(const model::ViewMessage& message) { return message.date.value_or(0); }

std::int64_t row_date(const MessageRows::Row& row) { return date_of(*row); }

// Sorts the rows by the mode; gives how many lead as unread under the unread-first order.
std::size_t sort_messages(MessageRows& messages, SortMode mode,
                          const std::set<std::string>* read_here) {
  auto& rows = messages.rows();
  // Rows read here still count as unread for sorting, so that opening a row does not move it; a
  // null set leaves the message's own flag to decide.
  auto unread = [read_here](const model::ViewMessage& message) {
    return message.unread || (read_here != nullptr && read_here->contains(message.message_id));
  };
  switch (mode) {
    case SortMode::unread:
      // Unread rows lead, and each block runs newest first: unread 5, read 9, unread 7 become 7,
      // 5, 9. Rows that tie keep the page's order.
      std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) {
        if (unread(*a) != unread(*b)) return unread(*a);
        return date_of(*a) > date_of(*b);
      });
      // Counted with the same test as the sort, so the number is exactly the length of the leading
      // block; it can exceed the size of `unread_at`, which leaves out rows read here.
      return static_cast<std::size_t>(
          std::ranges::count_if(rows, [&](const auto& row) { return unread(*row); }));
    case SortMode::newest: std::ranges::stable_sort(rows, std::greater{}, row_date); break;
    case SortMode::oldest: std::ranges::stable_sort(rows, std::less{}, row_date); break;
    // The page's own order stands for relevance.
    case SortMode::relevance: break;
  }
  return 0;
}

}  // namespace

Target mail_target(const model::ViewMessage& message) {
  Target target{.id = message.message_id, .has_state = message.state.has_value()};
  // Without an '@' in the correspondent the target has no sender, and the menus then offer no
  // sender commands for it.
  if (message.correspondent && message.correspondent->contains('@')) {
    target.sender = message.correspondent;
  }
  return target;
}

Target file_target(const model::FileRow& file) {
  // One message can hold several files, so the part joins the id: message m1 with part 2 gives
  // "m1#2".
  return {.id = std::format("{}#{}", file.message_id, file.part_id), .file = file};
}

const Target* Shown::target(std::string_view id) const {
  auto found = index.find(std::string(id));
  // Points into `targets`, so it is good only while this object lives and its targets stay as they
  // are.
  return found == index.end() ? nullptr : &targets[found->second];
}

std::optional<bool> Shown::unread(std::string_view id) const {
  auto found = index.find(std::string(id));
  // Targets and messages share positions on a mail page. On a file page `messages` is empty, so
  // the bound turns every file row into none.
  if (found == index.end() || found->second >= messages.size()) return std::nullopt;
  return messages[found->second].unread;
}

std::optional<std::size_t> Shown::position(std::string_view id) const {
  // The sizes differ once an id repeats: ids a, b, a give three targets but two index entries,
  // with a at 2. The scan below then finds the first a, at 0.
  if (index.size() == targets.size()) {
    auto found = index.find(std::string(id));
    if (found == index.end()) return std::nullopt;
    return found->second;
  }
  auto at = std::ranges::find(targets, id, &Target::id);
  if (at == targets.end()) return std::nullopt;
  return static_cast<std::size_t>(at - targets.begin());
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
    for (std::size_t i = 0; i < page.messages->size(); ++i) {
      // No hidden set means that nothing is hidden.
      if (!choice.hidden || !choice.hidden->contains((*page.messages)[i].message_id)) {
        out.messages.push_back(page.messages->row(i));
      }
    }
    out.unread_rows = sort_messages(out.messages, mode, choice.read_here);
    for (std::size_t i = 0; i < out.messages.size(); ++i) {
      out.targets.push_back(mail_target(out.messages[i]));
      // Uses the message's own flag: a row read here keeps its place but is not counted as unread.
      if (out.messages[i].unread) out.unread_at.push_back(i);
    }
  }
  if (page.files) {
    out.file_total = page.files->size();
    for (const auto& file : *page.files) {
      if (choice.file_kind == "all" || text::file_kind_word(text::file_kind(
                                           file.content_type, file.filename)) == choice.file_kind) {
        out.files.push_back(file);
      }
    }
    // A file dated exactly at the cutoff is still recent, and one without a date counts as 0 and
    // goes with the older ones. The partition is stable, so both groups keep the page's order.
    const auto cutoff = choice.now - kRecentSeconds;
    std::ranges::stable_partition(
        out.files, [&](const model::FileRow& file) { return file.date.value_or(0) >= cutoff; });
    for (const auto& file : out.files) out.targets.push_back(file_target(file));
  }
  for (std::size_t i = 0; i < out.targets.size(); ++i) out.index[out.targets[i].id] = i;
  return out;
}

std::string unread_position(const Shown& shown, const std::optional<std::string>& page,
                            std::optional<std::int64_t> listed) {
  const auto& unread = shown.unread_at;
  const auto total = listed.value_or(static_cast<std::int64_t>(unread.size()));
  if (page) {
    // The first unread row with the page's id: found by the index while no id repeats.
    auto at = unread.end();
    if (shown.index.size() == shown.targets.size()) {
      const auto row = shown.position(*page);
      if (row && *row < shown.messages.size() && shown.messages[*row].unread) {
        // `unread_at` ascends and the row is known to be unread, so the search lands on the row
        // itself: with 0, 2, 5 and row 2 the place is 2, shown as "2 of 3 unread".
        at = std::ranges::lower_bound(unread, *row);
      }
    } else {
      at = std::ranges::find_if(
          unread, [&](std::size_t row) { return shown.messages[row].message_id == *page; });
    }
    if (at != unread.end()) {
      const std::int64_t place = at - unread.begin() + 1;
      // The listed count can be lower than the rows shown suggest; place 4 with 3 listed reads "4
      // of 4 unread", so the place never passes the total.
      return std::format("{} of {} unread", place, std::max(place, total));
    }
  }
  if (total <= 0) return {};
  return std::format("{} unread", total);
}

std::optional<std::int64_t> listed_unread(const MainState& state) {
  if (!state.query.empty() || !state.within.empty() || state.view == "requests") {
    return std::nullopt;
  }
  auto counts = state.counts.find(state.view);
  // None rather than zero, so that `unread_position` falls back to counting the rows shown.
  if (counts == state.counts.end()) return std::nullopt;
  return counts->second.unread;
}

std::string stream::at(const MainState& state) { return at(state.view, state.query, state.within); }

std::string stream::to(const MainState& state) { return to(state.view, state.query); }

ShownPage current_page(const MainState& state) {
  if (!state.loaded) return {};
  // A list standing in for the one being loaded shows until that one's rows come.
  if (state.loaded->at != stream::at(state) && !state.loaded->standing) return {};
  // The pointers given lead into `state.loaded` and last only while it is left unchanged.
  if (auto* messages = std::get_if<MessageRows>(&state.loaded->rows)) {
    return {.messages = messages};
  }
  return {.files = &std::get<std::vector<model::FileRow>>(state.loaded->rows)};
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

const std::set<std::string>& read_here_of(const MainState& state) {
  static const std::set<std::string> none;
  // The set belongs to the list whose key was stored with it; for another list an empty one stands
  // in. It is static because the reference outlives this call.
  return state.read_here.first == stream::at(state) ? state.read_here.second : none;
}

}  // namespace

// What the rows shown were computed from: the choices and a copy of the page, which shares its
// messages with the page.
struct ShownMemo {
  std::string view, query, file_kind;
  std::uint8_t sort = no_sort;
  std::set<std::string> hidden;
  std::set<std::string> read_here;
  // Only the files of a page depend on the time.
  std::optional<std::int64_t> now;
  std::optional<stream::Rows> page;
  std::shared_ptr<const Shown> shown;

  bool same(const MainState& state, const ShownPage& current, std::int64_t at) const {
    if (view != state.view || query != state.query || file_kind != state.file_kind ||
        sort != state.sort || hidden != state.hidden || read_here != read_here_of(state)) {
      return false;
    }
    if (current.files) {
      const auto* files = page ? std::get_if<std::vector<model::FileRow>>(&*page) : nullptr;
      // File rows also need the same second, since the cutoff moves with the time; mail rows below
      // do not.
      return now == at && files != nullptr && *files == *current.files;
    }
    if (current.messages) {
      const auto* messages = page ? std::get_if<MessageRows>(&*page) : nullptr;
      return messages != nullptr && *messages == *current.messages;
    }
    // Without a current page the memo fits only if it was made without one too.
    return !page;
  }
};

std::shared_ptr<const Shown> shown(const MainState& state, std::int64_t now) {
  const auto page = current_page(state);
  if (state.shown_memo && state.shown_memo->same(state, page, now)) {
    // Rows read again equal to those the memo holds: it holds the new ones from now on, so that
    // the next look compares no row.
    const auto* kept =
        state.shown_memo->page ? std::get_if<MessageRows>(&*state.shown_memo->page) : nullptr;
    if (page.messages && kept && !kept->shares(*page.messages)) {
      // A copy replaces the memo instead of changing it in place. It carries the same `shown`
      // pointer, so callers go on getting the very rows they were given before.
      auto adopted = std::make_shared<ShownMemo>(*state.shown_memo);
      adopted->page = *page.messages;
      state.shown_memo = std::move(adopted);
    }
    return state.shown_memo->shown;
  }
  // Everything `same` compares must be stored here, or a change to it would go unnoticed and old
  // rows would be given. `page` is a copy, so the memo does not depend on `state.loaded` staying
  // in place.
  auto memo = std::make_shared<ShownMemo>(
      ShownMemo{.view = state.view,
                .query = state.query,
                .file_kind = state.file_kind,
                .sort = state.sort,
                .hidden = state.hidden,
                .read_here = read_here_of(state),
                .now = page.files ? std::optional(now) : std::nullopt,
                .page = page.files      ? std::optional<stream::Rows>(*page.files)
                        : page.messages ? std::optional<stream::Rows>(*page.messages)
                                        : std::nullopt,
                .shown = std::make_shared<const Shown>(shown({.view = state.view,
                                                              .query = state.query,
                                                              .sort = state.sort,
                                                              .file_kind = state.file_kind,
                                                              .hidden = &state.hidden,
                                                              .read_here = &read_here_of(state),
                                                              .now = now},
                                                             page))});
  // Rows given out earlier live on through their shared pointers when the memo is replaced.
  state.shown_memo = memo;
  return memo->shown;
}

}  // namespace zarno::main_view
