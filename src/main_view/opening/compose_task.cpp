#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/compose/message.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/time_texts.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/opening/compose_start.hpp"

namespace zarno::main_view {
namespace {

using Message = compose::Message;
using compose::Start;
using server::IdentityRecord;

// The date line of a forwarded message under the member's clock; empty without a date.
std::string forwarded_date(const app::App& app, std::optional<std::int64_t> date) {
  if (!date) return {};
  auto full = time::when_full(time::desktop_zone(), *date, app.prefs.get().clock);
  return full ? *std::move(full) : std::string();
}

// The answer to a message of a thread, or its forward with its attachments fetched one after
// another. None when the thread, a part or the message is not there; request failures are
// flashed.
async::Task<std::optional<Message>> answer(std::shared_ptr<MainView> view,
                                           std::vector<IdentityRecord> identities, Start start) {
  auto client = view->client();
  auto thread = co_await client.hydrate_thread(start.id);
  if (!thread) {
    view->flash(NoticeGlyph::error, thread.error().text());
    co_return std::nullopt;
  }
  const auto* message = opening::message_of(thread->messages, start.id);
  if (message == nullptr) co_return std::nullopt;
  const auto now = std::chrono::system_clock::now();
  std::optional<Message> built;
  switch (start.kind) {
    case Start::Kind::reply: built = Message::reply(identities, *message, now); break;
    case Start::Kind::reply_all: built = Message::reply_all(identities, *message, now); break;
    default: {
      std::vector<server::bucket::DraftAttachmentInput> attachments;
      for (const auto& attachment : message->attachments) {
        auto part = co_await client.part(message->message_id, attachment.part_id);
        if (!part) {
          view->flash(NoticeGlyph::error, part.error().text());
          co_return std::nullopt;
        }
        attachments.push_back(opening::forwarded(attachment, *std::move(part)));
      }
      built = Message::forward(identities, *message, forwarded_date(*view->app(), message->date),
                               std::move(attachments), now);
    }
  }
  co_return Message::named(*std::move(built), thread->messages);
}

// A stored draft again; none when it is no longer stored. A failed request is flashed. The
// draft keeps the names its addresses were written with; a reply also takes the names of its
// people from the conversation it answers, as when it was first opened, and goes on without them
// when that cannot be read.
async::Task<std::optional<Message>> stored_draft(std::shared_ptr<MainView> view, Start start) {
  auto client = view->client();
  auto drafts = co_await client.drafts();
  if (!drafts) {
    view->flash(NoticeGlyph::error, drafts.error().text());
    co_return std::nullopt;
  }
  const auto* draft = opening::draft_of(*drafts, start.id);
  if (draft == nullptr) co_return std::nullopt;
  auto message = Message::draft(*draft);
  if (!draft->reply_to) co_return message;
  auto thread = co_await client.thread(*draft->reply_to);
  if (!thread) co_return message;
  co_return Message::named(std::move(message), thread->messages);
}

}  // namespace

async::Task<void> MainView::compose_task(std::shared_ptr<MainView> view, Start start) {
  const auto known = view->app()->identities.stamp();
  auto listed = co_await view->client().identities();
  std::vector<IdentityRecord> identities;
  if (listed) identities = std::move(listed->identities);
  std::optional<compose::Message> message;
  switch (start.kind) {
    case Start::Kind::new_message:
      message = compose::Message::blank(identities, std::chrono::system_clock::now());
      break;
    case Start::Kind::draft: message = co_await stored_draft(view, std::move(start)); break;
    default: message = co_await answer(view, identities, std::move(start));
  }
  if (!message) {
    view->app()->compose_not_coming();
    co_return;
  }
  // A failed request leaves the identities known before in place.
  if (listed) view->app()->identities.refresh(known, std::move(identities));
  co_await view->app()->composer().open(view->app(), *std::move(message));
}

}  // namespace zarno::main_view
