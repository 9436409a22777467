/*
 * Carries a view's new name, or its removal, through the workflow document, the routes, the
 * landing tags, the rules, the preferences and the queued actions. JSON columns are parsed, edited
 * in place and written back, while routes and tags are changed directly in SQL. rewrite_view_names
 * runs all the steps for a list of renames, which store_renamed_views and rename_builtin_views
 * prepare for it. The Bucket methods at the end hold one write around a whole change and commit it
 * last, so a failed step commits nothing.
 */
#include "server/src/bucket/view_changes.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/threads.hpp"
#include "server/src/workflow_naming.hpp"

namespace zarno::server::bucket {
namespace {

using Renames = std::span<const ViewRename>;

// The result points into the caller's list and is valid only as long as that list; it is null when
// the name is not being renamed.
const std::string* renamed(Renames renames, std::string_view name) {
  auto pair = std::ranges::find_if(renames, [&](const ViewRename& r) { return r.first == name; });
  return pair == renames.end() ? nullptr : &pair->second;
}

void rename_in_place(std::string& name, Renames renames) {
  if (const auto* to = renamed(renames, name)) name = *to;
}

// A string that is an old view name becomes the new one; any other value stays.
void rewrite_view_value(json::Value& value, Renames renames) {
  if (!value.is_string()) return;
  if (const auto* to = renamed(renames, std::string_view(value.get_string()))) value = *to;
}

// A landing tag of an old view becomes the same kind of tag of the new one.
void rewrite_landing_value(json::Value& value, Renames renames) {
  if (!value.is_string()) return;
  std::string_view tag = value.get_string();
  for (std::string_view prefix : {"landing:user:", "landing:"}) {
    if (!tag.starts_with(prefix)) continue;
    if (const auto* to = renamed(renames, tag.substr(prefix.size()))) {
      value = std::string(prefix) + *to;
    }
    return;
  }
}

// Keeps the first of entries whose compact texts are equal.
void remove_duplicates(json::Array& list) {
  // Renaming can make two entries equal: with feed becoming reading, "landing:feed" and
  // "landing:reading" in one list both end as "landing:reading". The order of the kept entries
  // does not change. Each entry's text is taken before the entry is moved from.
  std::vector<std::string> seen;
  json::Array kept;
  for (auto& entry : list) {
    auto text = json::write(entry);
    if (std::ranges::find(seen, text) != seen.end()) continue;
    seen.push_back(std::move(text));
    kept.push_back(std::move(entry));
  }
  list = std::move(kept);
}

// Gives null for a value that is not an object as well as for an absent key, so callers can probe
// JSON of unknown shape. The pointer leads into the value itself, which lets them edit it in
// place.
json::Value* member(json::Value& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  return value.get_object().if_contains(key);
}

bool member_is(json::Value& value, std::string_view key, std::string_view text) {
  auto* found = member(value, key);
  return found && found->is_string() && std::string_view(found->get_string()) == text;
}

void rewrite_intent(json::Value& intent, Renames renames) {
  // Only these two kinds have their "view" rewritten; an intent of another kind keeps its text
  // even if it has such a member.
  if (!member_is(intent, "kind", "route") && !member_is(intent, "kind", "put_in_view")) return;
  if (auto* view = member(intent, "view")) rewrite_view_value(*view, renames);
}

// The base has two shapes. For a sender it holds a "route" and a "landing" list of pairs with the
// tag second; for a thread it holds "messages", each with a "landing" list of plain tags. Parts of
// another shape are left as they are.
void rewrite_base(json::Value& base, Renames renames) {
  if (member_is(base, "target", "sender")) {
    if (auto* route = member(base, "route")) rewrite_view_value(*route, renames);
    auto* landing = member(base, "landing");
    if (!landing || !landing->is_array()) return;
    for (auto& entry : landing->get_array()) {
      if (entry.is_array() && entry.get_array().size() == 2) {
        rewrite_landing_value(entry.get_array()[1], renames);
      }
    }
    // Whole pairs are compared, so two pairs with the same tag stay apart when their first
    // elements differ.
    remove_duplicates(landing->get_array());
  } else if (member_is(base, "target", "thread")) {
    auto* messages = member(base, "messages");
    if (!messages || !messages->is_array()) return;
    for (auto& message : messages->get_array()) {
      auto* landing = member(message, "landing");
      if (!landing || !landing->is_array()) continue;
      for (auto& tag : landing->get_array()) rewrite_landing_value(tag, renames);
      remove_duplicates(landing->get_array());
    }
  }
}

Result<void> rewrite_document(sqlite::Connection& db, Renames renames) {
  auto stored =
      TRY(db.optional<std::string>("SELECT document FROM workflows WHERE name = 'focused'"));
  // With no stored document there is nothing to rename, which is not an error; the other steps of
  // rewrite_view_names still run.
  if (!stored) return {};
  auto workflow = TRY(json::read<model::Workflow>(*stored));
  for (auto& view : workflow.views) rename_in_place(view.name, renames);
  for (auto& space : workflow.added_spaces) {
    for (auto& name : space.views) rename_in_place(name, renames);
  }
  TRY(db.run("UPDATE workflows SET document = ?1 WHERE name = 'focused'", json::write(workflow)));
  return {};
}

// The two names must differ. With equal names the delete at the end would remove the very tags
// that the copy was meant to keep, which is why store_renamed_views filters such pairs out.
Result<void> move_routes_and_landings(sqlite::Connection& db, const ViewRename& rename) {
  TRY(db.run("UPDATE route SET view = ?2 WHERE view = ?1", rename.first, rename.second));
  for (std::string_view prefix : {"landing:", "landing:user:"}) {
    auto from = std::string(prefix) + rename.first;
    auto to = std::string(prefix) + rename.second;
    // Copying with OR IGNORE and then deleting copes with a message that already has the new tag,
    // where a plain UPDATE could break a uniqueness rule. The delete has to come second, as the
    // copy reads the old rows.
    TRY(
        db.run("INSERT OR IGNORE INTO tags(message_id, tag, source) "
               "SELECT message_id, ?2, source FROM tags WHERE tag = ?1",
               from, to));
    TRY(db.run("DELETE FROM tags WHERE tag = ?1", from));
  }
  return {};
}

Result<void> rewrite_rules(sqlite::Connection& db, Renames renames) {
  // The query returns all rules as a list before the loop starts, so the updates below do not
  // disturb the reading.
  for (const auto& [id, q, actions] :
       TRY(db.query<std::string, std::string, std::string>("SELECT id, q, actions FROM rules"))) {
    auto list =
        TRY(context(json::parse(actions), std::format("the actions of rule {}", quoted(id))));
    if (!list.is_array())
      return fail(std::format("the actions of rule {} are not a list", quoted(id)));
    for (auto& action : list.get_array()) {
      if (!member_is(action, "type", "put_in_view")) continue;
      if (auto* view = member(action, "view")) rewrite_view_value(*view, renames);
    }
    auto new_actions = json::write(list);
    auto new_q = rewrite_view_query(q, renames);
    // The comparison is between texts, so actions stored with other spacing than json::write uses
    // count as changed and are written once more.
    if (new_q == q && new_actions == actions) continue;
    TRY(db.run("UPDATE rules SET q = ?2, actions = ?3 WHERE id = ?1", id, new_q, new_actions));
  }
  return {};
}

Result<void> rewrite_actions(sqlite::Connection& db, Renames renames) {
  for (const auto& [sequence, intent_text, base_text] :
       TRY(db.query<std::int64_t, std::string, std::string>(
           "SELECT sequence, intent, base FROM actions"))) {
    auto intent = TRY(json::parse(intent_text));
    auto base = TRY(json::parse(base_text));
    rewrite_intent(intent, renames);
    rewrite_base(base, renames);
    auto new_intent = json::write(intent);
    auto new_base = json::write(base);
    // Most actions name no renamed view, and skipping them avoids needless writes.
    if (new_intent == intent_text && new_base == base_text) continue;
    TRY(db.run("UPDATE actions SET intent = ?2, base = ?3 WHERE sequence = ?1", sequence,
               new_intent, new_base));
  }
  return {};
}

bool is_separator(char32_t scalar) {
  return scalar == '(' || scalar == ')' || text::is_white_space(scalar);
}

std::string rewrite_word(std::string_view word, Renames renames) {
  static constexpr std::array<std::string_view, 6> kPrefixes{"view:",         "route:",
                                                             "tag:landing:",  "tag:landing:user:",
                                                             "-tag:landing:", "-tag:landing:user:"};
  // The loop goes on when a prefix matches but the name is not renamed. For
  // "tag:landing:user:feed" the shorter "tag:landing:" matches first and leaves "user:feed", which
  // is normally no view name; the longer prefix then finds "feed".
  for (auto prefix : kPrefixes) {
    if (!word.starts_with(prefix)) continue;
    auto name = word.substr(prefix.size());
    if (const auto* to = renamed(renames, name); to && *to != name) {
      return std::string(prefix) + *to;
    }
  }
  return std::string(word);
}

}  // namespace

// The document is stored as given, without being parsed here.
Result<void> store_workflow(sqlite::Connection& db, std::string_view name,
                            std::string_view document) {
  TRY(
      db.run("INSERT INTO workflows(name, document) VALUES (?1, ?2) "
             "ON CONFLICT(name) DO UPDATE SET document=excluded.document",
             name, document));
  return {};
}

// Cuts the query into words at white space and parentheses outside quotes, and copies those
// separators byte for byte. With feed becoming reading, "(view:feed from:a)" gives an empty word,
// "view:feed" and "from:a", and the result is "(view:reading from:a)". After an unclosed quote no
// further word is cut, so the rest stays in one piece.
std::string rewrite_view_query(std::string_view query, Renames renames) {
  if (renames.empty()) return std::string(query);
  std::string result;
  bool quoted_phrase = false;
  std::size_t word_start = 0;
  std::size_t at = 0;
  while (at < query.size()) {
    const std::size_t scalar_start = at;
    // Decoding whole scalars lets white space of several bytes separate words too; "at" then
    // stands after the scalar and scalar_start before it.
    const auto decoded = utf8::decode(query.substr(at));
    const char32_t scalar = decoded.scalar;
    at += decoded.length;
    if (scalar == '"') {
      quoted_phrase = !quoted_phrase;
    } else if (!quoted_phrase && is_separator(scalar)) {
      result += rewrite_word(query.substr(word_start, scalar_start - word_start), renames);
      result += query.substr(scalar_start, at - scalar_start);
      word_start = at;
    }
  }
  // The last word has no separator after it, so it is added here; without this a query of a single
  // word would come out empty.
  result += rewrite_word(query.substr(word_start), renames);
  return result;
}

Result<void> rewrite_view_names(sqlite::Connection& db, Renames renames) {
  TRY(rewrite_document(db, renames));
  for (const auto& rename : renames) TRY(move_routes_and_landings(db, rename));
  TRY(rewrite_rules(db, renames));
  TRY(update_view_preferences(db, renames, std::nullopt));
  return rewrite_actions(db, renames);
}

Result<void> update_view_preferences(sqlite::Connection& db, Renames renames,
                                     std::optional<std::string_view> removed) {
  auto stored =
      TRY(db.optional<std::optional<std::string>>("SELECT prefs FROM settings WHERE id = 1"));
  // No settings row, a NULL and an empty text all mean that no preferences are stored, and an
  // empty text would not parse as JSON.
  if (!stored || !*stored || (*stored)->empty()) return {};
  const std::string& text = **stored;
  auto prefs = TRY(json::parse(text));
  for (std::string_view key : {"notify_views", "badge_views"}) {
    auto* list = member(prefs, key);
    if (!list || !list->is_array()) continue;
    auto& items = list->get_array();
    // The removal comes before the renaming, so an entry that is renamed to the removed name stays
    // in the list. Entries that are not strings are kept.
    if (removed) {
      json::Array kept;
      for (auto& item : items) {
        if (!(item.is_string() && std::string_view(item.get_string()) == *removed)) {
          kept.push_back(std::move(item));
        }
      }
      items = std::move(kept);
    }
    for (auto& item : items) rewrite_view_value(item, renames);
  }
  auto written = json::write(prefs);
  if (written != text) TRY(db.run("UPDATE settings SET prefs = ?1 WHERE id = 1", written));
  return {};
}

// Meant to run once on a file. A second run would find the views under their new names, take them
// for views in the way and move them aside.
Result<void> rename_builtin_views(sqlite::Connection& db) {
  static const std::array<ViewRename, 3> kRenames{
      {{"feed", "reading"}, {"papertrail", "records"}, {"screener", "requests"}}};
  auto stored =
      TRY(db.optional<std::string>("SELECT document FROM workflows WHERE name = 'focused'"));
  if (stored) {
    auto workflow = TRY(json::read<model::Workflow>(*stored));
    for (const auto& [old_name, new_name] : kRenames) {
      // A view that already holds the new name is renamed first, with everything that refers to
      // it. Otherwise the routes and landing tags of the two views would run together and could
      // not be told apart again.
      auto holder = std::ranges::find(workflow.views, new_name, &model::View::name);
      if (holder == workflow.views.end()) continue;
      auto aside = workflow::unique_view_name(workflow, new_name);
      const std::array<ViewRename, 1> move_aside{{{new_name, aside}}};
      TRY(rewrite_view_names(db, move_aside));
      // rewrite_view_names changes the stored document but not this copy, which must follow so
      // that the next unique_view_name sees the names now in use.
      for (auto& view : workflow.views) {
        if (view.name == new_name) view.name = aside;
      }
    }
  }
  return rewrite_view_names(db, kRenames);
}

Result<void> store_removed_views(sqlite::Connection& db, const model::Workflow& workflow,
                                 std::span<const std::string> names) {
  TRY(store_workflow(db, workflow.name, json::write(workflow)));
  for (const auto& name : names) {
    TRY(db.run("DELETE FROM route WHERE view = ?1", name));
    // A landing tag has two forms, with and without "user:", and both must go.
    TRY(db.run("DELETE FROM tags WHERE tag IN (?1, ?2)", "landing:" + name,
               "landing:user:" + name));
    TRY(update_view_preferences(db, {}, name));
  }
  return {};
}

Result<void> store_renamed_views(sqlite::Connection& db, const model::Workflow& workflow,
                                 std::span<const ViewRename> renames) {
  // The workflow is stored first because rewrite_document reads the stored document back and
  // changes it; stored afterwards, it would overwrite that result.
  TRY(store_workflow(db, workflow.name, json::write(workflow)));
  std::vector<ViewRename> changed;
  std::ranges::copy_if(renames, std::back_inserter(changed),
                       [](const ViewRename& rename) { return rename.first != rename.second; });
  if (!changed.empty()) TRY(rewrite_view_names(db, changed));
  return {};
}

}  // namespace zarno::server::bucket

namespace zarno::server {

Result<void> Bucket::set_workflow_document(std::string_view name, std::string_view document) {
  auto write = TRY(begin_write());
  TRY(bucket::store_workflow(db_, name, document));
  return commit(std::move(write));
}

Result<void> Bucket::remove_views(const model::Workflow& workflow,
                                  std::span<const std::string> names) {
  auto write = TRY(begin_write());
  TRY(bucket::store_removed_views(db_, workflow, names));
  return commit(std::move(write));
}

Result<void> Bucket::rename_views(const model::Workflow& workflow,
                                  std::span<const bucket::ViewRename> renames) {
  auto write = TRY(begin_write());
  TRY(bucket::store_renamed_views(db_, workflow, renames));
  return commit(std::move(write));
}

}  // namespace zarno::server
