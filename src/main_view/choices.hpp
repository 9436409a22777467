/*
 * Declares the enumerations whose cases travel as words between the controller and the window's
 * nodes, and the accessor for the table that says how each case looks. Every enumeration is
 * followed by a json_enumeration overload that pairs its cases with their wire words, and the two
 * names taken from the json library near the end serve to convert between them. The table is read
 * separately and nothing here compares it with these lists, so a case that is added, renamed or
 * moved has to be changed in the enumeration, in its pairs and in the table.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"
#include "ravu/core/ui/descriptor.hpp"

// The choice sets of the main window: the enumerations that the controller reads from actions and
// writes to inputs and row fields, each numbered in its set's order with its case's text as wire
// name, and the whole table of sets (labels, icons, tones, groups) that the window's nodes show.
// Everything here is constant; any thread may use it.
namespace zarno::main_view {

// The commands of a mail row's menu. Cases count from 0 as written, so select is 0 and
// delete_forever is 19; a case put in the middle shifts the number of each one after it.
enum class MailCommand : std::uint8_t {
  select,
  open,
  reply,
  reply_all,
  forward,
  edit_draft,
  delete_draft,
  approve,
  approve_to,
  deny,
  mark_read,
  mark_unread,
  move_to,
  clear_state,
  route,
  rule,
  screen_out,
  back_to_screener,
  trash,
  delete_forever
};
// The parameter has no name because its value is not read: its type alone selects this overload.
// The word is the case's name with hyphens for underscores, so approve_to travels as "approve-to".
// The pairs are written by hand, and a new case needs one here to have a word.
constexpr auto json_enumeration(MailCommand) {
  return json::enumeration<MailCommand>({{MailCommand::select, "select"},
                                         {MailCommand::open, "open"},
                                         {MailCommand::reply, "reply"},
                                         {MailCommand::reply_all, "reply-all"},
                                         {MailCommand::forward, "forward"},
                                         {MailCommand::edit_draft, "edit-draft"},
                                         {MailCommand::delete_draft, "delete-draft"},
                                         {MailCommand::approve, "approve"},
                                         {MailCommand::approve_to, "approve-to"},
                                         {MailCommand::deny, "deny"},
                                         {MailCommand::mark_read, "mark-read"},
                                         {MailCommand::mark_unread, "mark-unread"},
                                         {MailCommand::move_to, "move-to"},
                                         {MailCommand::clear_state, "clear-state"},
                                         {MailCommand::route, "route"},
                                         {MailCommand::rule, "rule"},
                                         {MailCommand::screen_out, "screen-out"},
                                         {MailCommand::back_to_screener, "back-to-screener"},
                                         {MailCommand::trash, "trash"},
                                         {MailCommand::delete_forever, "delete-forever"}});
}

// The commands of the reader's thread menu. Apart from "rename" its words are also words of
// MailCommand, but the numbers differ: trash is 1 here and 18 there. Go from one to the other by
// case or by word, not by a cast.
enum class ThreadCommand : std::uint8_t {
  move_to,
  trash,
  rename,
  clear_state,
  route,
  rule,
  screen_out,
  back_to_screener
};
constexpr auto json_enumeration(ThreadCommand) {
  return json::enumeration<ThreadCommand>({{ThreadCommand::move_to, "move-to"},
                                           {ThreadCommand::trash, "trash"},
                                           {ThreadCommand::rename, "rename"},
                                           {ThreadCommand::clear_state, "clear-state"},
                                           {ThreadCommand::route, "route"},
                                           {ThreadCommand::rule, "rule"},
                                           {ThreadCommand::screen_out, "screen-out"},
                                           {ThreadCommand::back_to_screener, "back-to-screener"}});
}

// The commands of a file row. The row stands for an attachment inside a conversation, so opening
// is split in two, and a plain "open" is not a word of this set.
enum class FileCommand : std::uint8_t { select, open_thread, open_file, save_file };
constexpr auto json_enumeration(FileCommand) {
  return json::enumeration<FileCommand>({{FileCommand::select, "select"},
                                         {FileCommand::open_thread, "open-thread"},
                                         {FileCommand::open_file, "open-file"},
                                         {FileCommand::save_file, "save-file"}});
}

// The options of the hold-until dialog. none comes first and is therefore 0, so Until{} means that
// no option is chosen.
enum class Until : std::uint8_t { none, today, tomorrow, week, day };
constexpr auto json_enumeration(Until) {
  return json::enumeration<Until>({{Until::none, "none"},
                                   {Until::today, "today"},
                                   {Until::tomorrow, "tomorrow"},
                                   {Until::week, "week"},
                                   {Until::day, "day"}});
}

// One column, or list and reader side by side. The layout commands flip between the two, so a
// third case would need a decision about where it comes in that cycle.
enum class Layout : std::uint8_t { one, split };
constexpr auto json_enumeration(Layout) {
  return json::enumeration<Layout>({{Layout::one, "one"}, {Layout::split, "split"}});
}

// Names of colours, not colour values: how a tint is drawn is settled elsewhere. Tint{} is none.
enum class Tint : std::uint8_t { none, blue, amber, orange, green, slate, coral };
constexpr auto json_enumeration(Tint) {
  return json::enumeration<Tint>({{Tint::none, "none"},
                                  {Tint::blue, "blue"},
                                  {Tint::amber, "amber"},
                                  {Tint::orange, "orange"},
                                  {Tint::green, "green"},
                                  {Tint::slate, "slate"},
                                  {Tint::coral, "coral"}});
}

// caught_up is the one case here whose word differs from its name, "caught-up".
enum class CheckIcon : std::uint8_t { inbox, caught_up, offline };
constexpr auto json_enumeration(CheckIcon) {
  return json::enumeration<CheckIcon>({{CheckIcon::inbox, "inbox"},
                                       {CheckIcon::caught_up, "caught-up"},
                                       {CheckIcon::offline, "offline"}});
}

// What an empty list offers to do about it. none covers a list with nothing to offer, so a field
// of this type needs no optional around it.
enum class EmptyAction : std::uint8_t { none, clear_filter, add_account, account_settings };
constexpr auto json_enumeration(EmptyAction) {
  return json::enumeration<EmptyAction>({{EmptyAction::none, "none"},
                                         {EmptyAction::clear_filter, "clear-filter"},
                                         {EmptyAction::add_account, "add-account"},
                                         {EmptyAction::account_settings, "account-settings"}});
}

// The glyph beside a notice's text. Callers that lack this type name it by its word through the
// text overloads of flash, show_notice and undo_window. Renaming a word below therefore breaks no
// build: such a caller's notice would just come out with the error glyph.
enum class NoticeGlyph : std::uint8_t {
  trash,
  later,
  unlater,
  move,
  approve,
  decline,
  requests,
  send,
  save,
  open,
  read,
  unread,
  pin,
  unpin,
  error
};
// For example, "send" is found in these pairs and gives the send glyph, while "sent" is not among
// them and falls to error.
constexpr auto json_enumeration(NoticeGlyph) {
  return json::enumeration<NoticeGlyph>({{NoticeGlyph::trash, "trash"},
                                         {NoticeGlyph::later, "later"},
                                         {NoticeGlyph::unlater, "unlater"},
                                         {NoticeGlyph::move, "move"},
                                         {NoticeGlyph::approve, "approve"},
                                         {NoticeGlyph::decline, "decline"},
                                         {NoticeGlyph::requests, "requests"},
                                         {NoticeGlyph::send, "send"},
                                         {NoticeGlyph::save, "save"},
                                         {NoticeGlyph::open, "open"},
                                         {NoticeGlyph::read, "read"},
                                         {NoticeGlyph::unread, "unread"},
                                         {NoticeGlyph::pin, "pin"},
                                         {NoticeGlyph::unpin, "unpin"},
                                         {NoticeGlyph::error, "error"}});
}

// Shares the words "inbox" and "all" with Glyph under other numbers: all is 2 here and 10 there.
enum class ChipGlyph : std::uint8_t { none, inbox, all, document, image, archive, other };
constexpr auto json_enumeration(ChipGlyph) {
  return json::enumeration<ChipGlyph>({{ChipGlyph::none, "none"},
                                       {ChipGlyph::inbox, "inbox"},
                                       {ChipGlyph::all, "all"},
                                       {ChipGlyph::document, "document"},
                                       {ChipGlyph::image, "image"},
                                       {ChipGlyph::archive, "archive"},
                                       {ChipGlyph::other, "other"}});
}

// Has the words of Until in the same order, yet is a set of its own, so the table can give the two
// different icons and labels. One does not convert to the other by itself, and a cast between them
// holds only while both lists keep the same order.
enum class UntilGlyph : std::uint8_t { none, today, tomorrow, week, day };
constexpr auto json_enumeration(UntilGlyph) {
  return json::enumeration<UntilGlyph>({{UntilGlyph::none, "none"},
                                        {UntilGlyph::today, "today"},
                                        {UntilGlyph::tomorrow, "tomorrow"},
                                        {UntilGlyph::week, "week"},
                                        {UntilGlyph::day, "day"}});
}

// This set has no none. Glyph{} is inbox, so a place without a glyph has to be told by something
// outside this type.
enum class Glyph : std::uint8_t {
  inbox,
  feed,
  paper,
  later,
  aside,
  shield,
  search,
  file,
  send,
  draft,
  all,
  settings,
  trash,
  pin,
  space
};
constexpr auto json_enumeration(Glyph) {
  return json::enumeration<Glyph>({{Glyph::inbox, "inbox"},
                                   {Glyph::feed, "feed"},
                                   {Glyph::paper, "paper"},
                                   {Glyph::later, "later"},
                                   {Glyph::aside, "aside"},
                                   {Glyph::shield, "shield"},
                                   {Glyph::search, "search"},
                                   {Glyph::file, "file"},
                                   {Glyph::send, "send"},
                                   {Glyph::draft, "draft"},
                                   {Glyph::all, "all"},
                                   {Glyph::settings, "settings"},
                                   {Glyph::trash, "trash"},
                                   {Glyph::pin, "pin"},
                                   {Glyph::space, "space"}});
}

// html and text are the two forms of a body that is there; the other three stand in its place.
// Code that wants the body itself has to accept both of the first two.
enum class BodyKind : std::uint8_t { html, text, loading, offline, unavailable };
constexpr auto json_enumeration(BodyKind) {
  return json::enumeration<BodyKind>({{BodyKind::html, "html"},
                                      {BodyKind::text, "text"},
                                      {BodyKind::loading, "loading"},
                                      {BodyKind::offline, "offline"},
                                      {BodyKind::unavailable, "unavailable"}});
}

// Icons of the account menu, which also holds entries about the list, such as its sort orders. The
// last word is "signout", without a hyphen.
enum class MeGlyph : std::uint8_t {
  unread,
  newest,
  oldest,
  relevance,
  type,
  select,
  settings,
  signout
};
constexpr auto json_enumeration(MeGlyph) {
  return json::enumeration<MeGlyph>({{MeGlyph::unread, "unread"},
                                     {MeGlyph::newest, "newest"},
                                     {MeGlyph::oldest, "oldest"},
                                     {MeGlyph::relevance, "relevance"},
                                     {MeGlyph::type, "type"},
                                     {MeGlyph::select, "select"},
                                     {MeGlyph::settings, "settings"},
                                     {MeGlyph::signout, "signout"}});
}

// What the list area shows, one thing at a time. mail and files both mean that rows are there, so
// a test for rows has to accept both. StreamState{} is loading, not empty.
enum class StreamState : std::uint8_t { loading, error, empty, mail, files };
constexpr auto json_enumeration(StreamState) {
  return json::enumeration<StreamState>({{StreamState::loading, "loading"},
                                         {StreamState::error, "error"},
                                         {StreamState::empty, "empty"},
                                         {StreamState::mail, "mail"},
                                         {StreamState::files, "files"}});
}

// Unlike StreamState this begins with none, for a reader with no thread to show. The shared names
// are therefore shifted by one: loading is 1 here and 0 there, error 2 and 1.
enum class ReaderState : std::uint8_t { none, loading, error, thread };
constexpr auto json_enumeration(ReaderState) {
  return json::enumeration<ReaderState>({{ReaderState::none, "none"},
                                         {ReaderState::loading, "loading"},
                                         {ReaderState::error, "error"},
                                         {ReaderState::thread, "thread"}});
}

// The whole window's content: the sign-in gate or the application. This is a different type from
// verbs::Screen, the verdict on a sender; inside the namespace verbs the plain name means the
// verdict.
enum class Screen : std::uint8_t { gate, app };
constexpr auto json_enumeration(Screen) {
  return json::enumeration<Screen>({{Screen::gate, "gate"}, {Screen::app, "app"}});
}

// Whether the bar speaks for the view or for the open thread. Dock has a thread case too, numbered
// 4 against 1 here.
enum class Bar : std::uint8_t { view, thread };
constexpr auto json_enumeration(Bar) {
  return json::enumeration<Bar>({{Bar::view, "view"}, {Bar::thread, "thread"}});
}

// A single value cannot say that a search and marked rows are both present, so the code that sets
// it has to decide which goes first.
enum class Dock : std::uint8_t { none, home, search, batch, thread };
constexpr auto json_enumeration(Dock) {
  return json::enumeration<Dock>({{Dock::none, "none"},
                                  {Dock::home, "home"},
                                  {Dock::search, "search"},
                                  {Dock::batch, "batch"},
                                  {Dock::thread, "thread"}});
}

// The window's form. Its phone is 1, while the phone of RowShape is 2.
enum class Form : std::uint8_t { desk, phone };
constexpr auto json_enumeration(Form) {
  return json::enumeration<Form>({{Form::desk, "desk"}, {Form::phone, "phone"}});
}

// The form of the sort control, not the order itself: "newest" and the like are no words of this
// set.
enum class SortShape : std::uint8_t { none, fixed, choice };
constexpr auto json_enumeration(SortShape) {
  return json::enumeration<SortShape>(
      {{SortShape::none, "none"}, {SortShape::fixed, "fixed"}, {SortShape::choice, "choice"}});
}

// MeFace{} is the plain figure. The case carries no text, so the initials themselves have to come
// from another field.
enum class MeFace : std::uint8_t { person, initials };
constexpr auto json_enumeration(MeFace) {
  return json::enumeration<MeFace>({{MeFace::person, "person"}, {MeFace::initials, "initials"}});
}

enum class MarkIcon : std::uint8_t { views, name };
constexpr auto json_enumeration(MarkIcon) {
  return json::enumeration<MarkIcon>({{MarkIcon::views, "views"}, {MarkIcon::name, "name"}});
}

// Chooses what the batch bar offers for the marked rows. none is not first here: drafts is 0 and
// none is 1, so BatchKind{} means drafts. Set none by name wherever it is meant.
enum class BatchKind : std::uint8_t { drafts, none, senders, screened_out, files, mail };
constexpr auto json_enumeration(BatchKind) {
  return json::enumeration<BatchKind>({{BatchKind::drafts, "drafts"},
                                       {BatchKind::none, "none"},
                                       {BatchKind::senders, "senders"},
                                       {BatchKind::screened_out, "screened-out"},
                                       {BatchKind::files, "files"},
                                       {BatchKind::mail, "mail"}});
}

// "screened-out" names the list of declined senders and is also a word of BatchKind. The command
// in the menus is "screen-out", which this set does not know.
enum class BandAction : std::uint8_t { none, screened_out, screener };
constexpr auto json_enumeration(BandAction) {
  return json::enumeration<BandAction>({{BandAction::none, "none"},
                                        {BandAction::screened_out, "screened-out"},
                                        {BandAction::screener, "screener"}});
}

// Finer than Form, with three shapes against two, so the form alone does not settle how a row is
// drawn.
enum class RowShape : std::uint8_t { wide, narrow, phone };
constexpr auto json_enumeration(RowShape) {
  return json::enumeration<RowShape>(
      {{RowShape::wide, "wide"}, {RowShape::narrow, "narrow"}, {RowShape::phone, "phone"}});
}

using json::from_wire;
using json::wire;

// The window's 26 choice sets with every case's label, icon, tone and group, in the order the
// view description lists them. Read once from the window's data table; later calls return the
// same list.
const std::vector<ravu::ui::ChoiceSet>& choice_sets();

}  // namespace zarno::main_view
