/*
 * Builds the window's table of choice sets once and hands out a reference to it. Three small
 * helpers make the cases: value alone, value with label, or value with icon. For the enumerations
 * declared in choices.hpp the values repeat the words of json_enumeration; nothing here ties the
 * two lists together, so a new enumerator needs an entry in both.
 */
#include "src/settings_view/choices.hpp"

#include <string>

namespace zarno::settings_view {
namespace {

using ravu::ui::ChoiceCase;
using ravu::ui::ChoiceSet;
using ravu::ui::Icon;

// The empty label and missing icon leave such a case with nothing but its value.
ChoiceCase plain(std::string value) { return {std::move(value), "", std::nullopt, {}, {}}; }
ChoiceCase labelled(std::string value, std::string label) {
  return {std::move(value), std::move(label), std::nullopt, {}, {}};
}
// One icon under three keys: a name, a platform icon name and a code point. They are changed
// together, and alike wherever the icon recurs: "shield" and "assistants" share shield-check, and
// "trash" and "remove" share trash-2. Platform names may repeat across different icons, as
// mail-unread-symbolic does for "inbox" and "accounts".
ChoiceCase glyph(std::string value, std::string name, std::string platform,
                 std::uint32_t codepoint) {
  return {std::move(value), "", Icon{std::move(name), std::move(platform), codepoint}, {}, {}};
}

// The view description finds a set by its name, so renaming one here means renaming it there.
// "remove" is written out in full because it needs both a label and an icon, which no helper
// gives. The Clock labels are samples of one time, two minutes past two in the afternoon, in each
// style.
std::vector<ChoiceSet> build_sets() {
  return {
      {"Tint",
       {plain("blue"), plain("amber"), plain("green"), plain("slate"), plain("coral"), plain("sky"),
        plain("orange")}},
      {"ViewGlyph",
       {glyph("inbox", "inbox", "mail-unread-symbolic", 0xE0F7),
        glyph("feed", "newspaper", "application-rss+xml-symbolic", 0xE348),
        glyph("paper", "receipt", "x-office-document-symbolic", 0xE3D3),
        glyph("later", "clock", "document-open-recent-symbolic", 0xE087),
        glyph("aside", "bookmark", "user-bookmarks-symbolic", 0xE060),
        glyph("shield", "shield-check", "security-high-symbolic", 0xE1FF),
        glyph("search", "search", "edit-find-symbolic", 0xE151),
        glyph("file", "paperclip", "mail-attachment-symbolic", 0xE12D),
        glyph("send", "send", "mail-send-symbolic", 0xE152),
        glyph("draft", "pencil", "document-edit-symbolic", 0xE1F9),
        glyph("all", "globe", "web-browser-symbolic", 0xE0E8),
        glyph("trash", "trash-2", "user-trash-symbolic", 0xE18E),
        glyph("pin", "pin", "view-pin-symbolic", 0xE259)}},
      {"SectionGlyph",
       {glyph("workspace", "folder-open", "folder-open-symbolic", 0xE247),
        glyph("people", "users", "system-users-symbolic", 0xE1A4),
        glyph("accounts", "at-sign", "mail-unread-symbolic", 0xE04E),
        glyph("views", "layout-grid", "view-grid-symbolic", 0xE0FF),
        glyph("rules", "filter", "view-sort-descending-symbolic", 0xE0DC),
        glyph("notifications", "bell", "preferences-system-notifications-symbolic", 0xE059),
        glyph("storage", "hard-drive", "drive-harddisk-symbolic", 0xE0ED),
        glyph("appearance", "sun", "weather-clear-symbolic", 0xE178),
        glyph("personal", "circle-user", "avatar-default-symbolic", 0xE461),
        glyph("assistants", "shield-check", "security-high-symbolic", 0xE1FF)}},
      {"PersonCommand",
       {{"remove", "Remove", Icon{"trash-2", "user-trash-symbolic", 0xE18E}, {}, {}}}},
      {"Form", {plain("desk"), plain("phone")}},
      {"Page",
       {plain("personal"), plain("assistants"), plain("assistant"), plain("index"),
        plain("workspace"), plain("people"), plain("accounts"), plain("account"), plain("views"),
        plain("rules"), plain("rule"), plain("notifications"), plain("storage"),
        plain("appearance")}},
      {"AccountsShape", {plain("empty"), plain("list")}},
      {"Provider", {labelled("imap", "IMAP"), labelled("jmap", "JMAP")}},
      {"RowState", {plain("shown"), plain("confirm")}},
      {"RulesShape", {plain("empty"), plain("list")}},
      {"TargetKind", {plain("view"), plain("tag"), plain("none")}},
      {"ConditionKind",
       {labelled("from", "Sender is"), labelled("domain", "Sender domain is"),
        labelled("subject", "Subject contains"), labelled("body", "Body contains"),
        labelled("to", "To contains"), labelled("cc", "Cc contains"),
        labelled("attachment", "Has an attachment"), labelled("calendar", "Has a calendar invite"),
        labelled("view", "Lands in view")}},
      {"Scheme",
       {labelled("light", "Light"), labelled("dark", "Dark"), labelled("system", "System")}},
      {"Clock", {labelled("h12", "2:02 pm"), labelled("h24", "14:02")}},
  };
}

}  // namespace

const std::vector<ravu::ui::ChoiceSet>& choice_sets() {
  // A local static is initialised on the first call, and the language makes other threads wait
  // until that is finished. Later calls return the same object, so references and pointers into it
  // stay valid while the program runs.
  static const std::vector<ravu::ui::ChoiceSet> sets = build_sets();
  return sets;
}

}  // namespace zarno::settings_view
