/*
 * Chooses the words, colours and glyphs that stand for stored values on the settings pages. The
 * functions keep nothing between calls: they read their arguments and constant tables, so the same
 * input gives the same answer. Lookups have a set answer for a word their table lacks, be it a
 * default, the word itself or null. Lines made of several parts go through joined, which drops the
 * empty ones, so a helper such as status_words can return an empty text to say nothing.
 */
#include "src/settings_view/page_text.hpp"

#include <array>
#include <charconv>
#include <format>
#include <utility>
#include <variant>
#include <vector>

#include "model/src/workflow.hpp"
#include "platform/src/text.hpp"

namespace zarno::settings_view {

namespace {

// The byte length of the UTF-8 character that begins with `lead` (1 for a stray byte).
std::size_t char_length(unsigned char lead) {
  // Tested from the highest bound down, as each lower bound also admits the bytes above it: 0xE2
  // fails the first test, passes the second and gives 3. Continuation bytes, 0x80 to 0xBF, fall
  // through to 1.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The separator goes in only once there is text before it, so "IMAP", "" and "2 identities" give
// "IMAP · 2 identities" with no doubled dot. Nothing but empty parts gives an empty text.
std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

namespace people {

std::string initials(std::string_view email) {
  if (email.empty()) return {};
  // Takes the first whole character, so a two-byte letter such as "é" is not cut in half. The cap
  // covers a text that ends inside a character.
  const auto length = std::min(char_length(static_cast<unsigned char>(email[0])), email.size());
  return platform::text::to_upper(email.substr(0, length));
}

std::string_view role_label(server::Role role) {
  switch (role) {
    case server::Role::owner: return "Owner";
    case server::Role::admin: return "Admin";
    case server::Role::user: return "User";
    case server::Role::viewer: return "Viewer";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that checks
  // enum switches can point out a role added later.
  return "Viewer";
}

}  // namespace people

namespace accounts {

// Absence has two meanings: no entries at all gives no words, while entries without this account
// mean its import has not begun. For a listed account the order of the tests is the priority: an
// error hides pending, pending hides the phase, so an entry both pending and import_failed reads
// "Import paused".
std::string status_words(std::string_view account,
                         std::optional<std::span<const server::SyncAccount>> entries) {
  if (!entries) return {};
  const server::SyncAccount* entry = nullptr;
  for (const auto& candidate : *entries) {
    if (candidate.name == account) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) return "Waiting to import…";
  if (entry->error) {
    switch (*entry->error) {
      case server::SyncError::check_failed: return "Could not check mail";
      case server::SyncError::import_failed: return "Import paused";
      case server::SyncError::push_disconnected: return "Live mail connection interrupted";
      case server::SyncError::sync_restarting: return "Mail sync restarting";
    }
  }
  if (entry->pending) return "Waiting to check mail…";
  if (entry->phase == server::SyncPhase::fetching) return "Checking mail…";
  // Fetching was answered above, so an unfinished import reads as running unless it is retrying.
  // Once the first import is complete, retrying alone shows nothing.
  if (entry->initial_import_incomplete) {
    return entry->phase == server::SyncPhase::retrying ? "Import paused" : "Importing older mail…";
  }
  return {};
}

// A missing host and an empty one count the same. Other providers never need one here.
bool needs_smtp(const server::AccountResponse& account) {
  return account.provider == "imap" && (!account.smtp_host || account.smtp_host->empty());
}

// Any provider other than "imap" reads as JMAP. Identities that are not given leave the count out,
// whereas zero is shown as "0 identities".
std::string line(const server::AccountResponse& account, std::string_view status,
                 std::optional<std::size_t> identities) {
  std::string kind = needs_smtp(account)          ? "IMAP · needs an SMTP host to send"
                     : account.provider == "imap" ? "IMAP"
                                                  : "JMAP";
  std::string count;
  if (identities) {
    count =
        *identities == 1 ? std::string("1 identity") : std::format("{} identities", *identities);
  }
  const std::array<std::string, 3> parts = {std::move(kind), std::string(status), std::move(count)};
  return joined(parts, " · ");
}

std::string_view color(std::size_t position) {
  static constexpr std::array<std::string_view, 5> colors = {"blue", "amber", "green", "coral",
                                                             "sky"};
  // Wraps around after five: position 5 is "blue" again and position 7 is "green".
  return colors[position % colors.size()];
}

}  // namespace accounts

namespace views {

// Words must match exactly, case included; any other icon gets the glyph for all.
ViewGlyph glyph(std::string_view icon) {
  static constexpr std::array<std::pair<std::string_view, ViewGlyph>, 12> glyphs = {{
      {"inbox", ViewGlyph::inbox},
      {"feed", ViewGlyph::feed},
      {"paper", ViewGlyph::paper},
      {"later", ViewGlyph::later},
      {"aside", ViewGlyph::aside},
      {"shield", ViewGlyph::shield},
      {"search", ViewGlyph::search},
      {"file", ViewGlyph::file},
      {"send", ViewGlyph::send},
      {"draft", ViewGlyph::draft},
      {"trash", ViewGlyph::trash},
      {"pin", ViewGlyph::pin},
  }};
  for (const auto& [word, glyph] : glyphs) {
    if (word == icon) return glyph;
  }
  return ViewGlyph::all;
}

// The names and colours mirror the dots table in notifications.cpp, coral fallback included.
// Change both together, or a view's tint and its dot will differ.
Tint tint(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Tint>, 4> tints = {{
      {"inbox", Tint::blue},
      {"records", Tint::green},
      {"requests", Tint::slate},
      {"reading", Tint::orange},
  }};
  for (const auto& [word, tint] : tints) {
    if (word == name) return tint;
  }
  return Tint::coral;
}

// An error belongs to one key, and every other key gets an empty text. Only the exact empty-label
// message is reworded: under "space:work" it becomes "A space needs a name.", under "inbox" "A
// view needs a name.". Other errors pass through unchanged.
std::string error_for(std::string_view key, std::string_view error_key, std::string_view error) {
  if (key != error_key) return {};
  if (error != "label must not be empty") return std::string(error);
  const bool space = key == "new-space" || key.starts_with("space:");
  return space ? "A space needs a name." : "A view needs a name.";
}

}  // namespace views

namespace storage {

namespace {
// The first text is the kind that store() matches. The table is constant, so spans and pointers
// into it stay valid while the program runs.
constexpr std::array<Store, 2> kStores = {{
    {"bodies", "Bodies", "Saved when you open a message and retained until you clear them.",
     "Messages download again when you open them."},
    {"attachments", "Attachments",
     "Saved when you open or save a file and retained until you clear them.",
     "Files download again when you open them."},
}};
}  // namespace

std::span<const Store> stores() { return kStores; }

const Store* store(std::string_view kind) {
  for (const auto& store : kStores) {
    if (store.kind == kind) return &store;
  }
  // An unknown kind gives null, so callers must test the result.
  return nullptr;
}

}  // namespace storage

namespace rules {

// Falls back to the view's stored name without a workflow or when no view has that name, so a rule
// that points at a removed view still reads as something. A space that is "main" or not listed
// leaves the view's own label alone.
std::string view_label(const model::WorkflowResponse* workflow, std::string_view view) {
  if (!workflow) return std::string(view);
  for (const auto& candidate : workflow->views) {
    if (candidate.name != view) continue;
    if (candidate.space && *candidate.space != "main") {
      for (const auto& space : workflow->spaces) {
        if (space.name == *candidate.space) return model::view_label(space.label, candidate.label);
      }
    }
    return candidate.label;
  }
  return std::string(view);
}

std::string action_words(const text::RuleAction& action, const model::WorkflowResponse* workflow) {
  using Action = text::RuleAction;
  return std::visit(
      [&](const auto& a) -> std::string {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Action::PutInView>) {
          return "put in " + view_label(workflow, a.view);
        } else if constexpr (std::is_same_v<A, Action::SetState>) {
          return "later";
        } else if constexpr (std::is_same_v<A, Action::AddTag>) {
          return "tag " + a.tag;
        } else {
          // Takes every alternative not named above, so a new kind of action needs its own branch
          // or it will read "mark read".
          return "mark read";
        }
      },
      action.action);
}

// Keeps the rule's order of actions, as in "put in Receipts · mark read". A rule without actions
// gives an empty text.
std::string does(const text::Rule& rule, const model::WorkflowResponse* workflow) {
  std::vector<std::string> words;
  words.reserve(rule.actions.size());
  for (const auto& action : rule.actions) words.push_back(action_words(action, workflow));
  return joined(words, " · ");
}

std::string plan_text(std::uint64_t count, std::string_view name, std::string_view query) {
  // Only a count of 1 is singular; 0 reads "0 messages match".
  auto text =
      count == 1 ? std::string("1 message matches") : std::format("{} messages match", count);
  text += std::format(" \u201c{}\u201d. Applying it is safe to repeat.", name);
  if (query.find("has:calendar") != std::string_view::npos) {
    text += " Calendar sub-tags are added at ingest, so only re-pulled mail matches here.";
  }
  return text;
}

std::string_view placeholder(text::ConditionKind kind) {
  using K = text::ConditionKind;
  switch (kind) {
    case K::from: return "someone@example.com";
    case K::domain: return "example.com";
    case K::subject: return "invoice";
    case K::body: return "project name";
    case K::to:
    case K::cc: return "team@example.com";
    // Kinds without an example get an empty placeholder, and so would a kind added later, without
    // a compiler warning.
    default: return "";
  }
}

// Reads a whole decimal index with at most one leading plus, which from_chars would not accept
// itself. "3" and "+3" both give 3. "+", "++3", "-1", "3x" and a number too large for size_t give
// none, because the parse fails or stops before the end of the key.
std::optional<std::size_t> index_key(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return index;
}

}  // namespace rules

namespace assistants {

namespace {
// The last text is a warning, empty for permissions that carry none; only "send" and "destructive"
// have one.
constexpr std::array<Permission, 8> kPermissions = {{
    {"read", "Read mail", "Search and open the mail in its accounts.", ""},
    {"drafts", "Drafts", "Write and change drafts. Nothing is sent.", ""},
    {"organize", "Organize", "Move, pin, mark read and set aside for Later.", ""},
    {"senders", "Senders", "Approve or decline senders waiting in Requests.", ""},
    {"rules_settings", "Rules & settings", "Add, change and apply rules and settings.", ""},
    {"people", "People", "Invite people, change their role and remove them.", ""},
    {"send", "Send", "Send mail from its accounts.",
     "An assistant that reads your mail can be tricked by text inside an email, so it could send "
     "things you didn\u2019t intend."},
    {"destructive", "Delete & destructive",
     "Trash conversations, delete rules and other changes that are hard to take back.",
     "An assistant that reads your mail can be tricked by text inside an email, so it could "
     "delete things you didn\u2019t intend."},
}};
}  // namespace

std::span<const Permission> permissions() { return kPermissions; }

std::string_view outcome(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> words = {{
      {"held", "Waiting for you"},
      {"running", "Running"},
      {"succeeded", "Done"},
      {"failed", "Failed"},
      {"refused", "Refused"},
      {"denied", "Denied"},
      {"expired", "Expired"},
      {"undoing", "Undoing"},
      {"undone", "Undone"},
  }};
  for (const auto& [stored, shown] : words) {
    if (stored == word) return shown;
  }
  // An unknown word is shown as stored. The result then points into the argument, so the caller's
  // text must outlive it.
  return word;
}

}  // namespace assistants

}  // namespace zarno::settings_view
