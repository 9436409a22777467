#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/semaphore.hpp"
#include "platform/src/async/task.hpp"
#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/view.hpp"
#include "server/src/api/send_records.hpp"
#include "src/client/client.hpp"
#include "src/client/window_invoke.hpp"
#include "src/compose/body_exchange.hpp"
#include "src/compose/message.hpp"
#include "src/compose/start.hpp"
#include "src/compose_view/attachment.hpp"
#include "src/engine/app.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/engine_application.hpp"
#include "src/engine/quitting.hpp"
#include "src/engine/runtime_handle.hpp"

// The compose window: its controller, which binds the window's inputs and actions to the message
// of the application state's compose slot, and keeps, drops or sends that message when it leaves
// the window.
namespace zarno::app {
class MainWindow;
}

namespace zarno::compose_view {

using app::MainWindow;
using compose::Message;
using server::bucket::DraftAttachmentInput;

// The notice for a file over that size.
std::string too_large(std::string_view filename);

// The controller of one opening of the compose window, shared by the runtime's dispatcher and the
// tasks it starts (each holds a strong reference). The message itself lives in the application
// state; the controller keeps only the From picker's state, the pending flush request and whether
// the window has been shown. Actions run on the native UI runtime's event loop; every other
// member may be called from any task or thread.
class ComposeView final : public app::ComposeWindow,
                          public std::enable_shared_from_this<ComposeView> {
 public:
  ComposeView(std::shared_ptr<app::App> app, ravu::ui::ViewHandle handle,
              std::shared_ptr<ravu::ui::NativeWindow> window, engine::RuntimeHandle runtime);

  // Field edits: each replaces its field of the message as typed, then renders.
  void from_changed(std::string text);
  void to_changed(std::string text);
  void cc_changed(std::string text);
  void bcc_changed(std::string text);
  void subject_changed(std::string text);
  // Where the Subject's selection stands, as the field tells it ({"anchor", "focus"}), for the
  // keyboard to find it again when the message comes back.
  void subject_selected(std::string selection);
  // Shows the Cc and Bcc rows for good.
  void show_extra();
  // Opens and closes the From picker.
  void toggle_from();
  void close_from();
  // Sends from the identity of that address, swapping its signature for the old one in the body
  // and in the opening snapshot alike, so that the change alone is no edit.
  void from_pick(std::string_view email);
  // A change message of the body editor page.
  void body_changed(std::string_view payload);
  // Asks the desktop's file chooser for files and attaches them; while one chooser is open, a
  // second press opens no other.
  void attach();
  void remove_attachment(std::string_view id);
  // Hands the message to the main window to be sent after its undo time.
  // `pressed` is the window system's time of the key that asked, when one did.
  void send(std::optional<std::uint32_t> pressed = std::nullopt);
  // Keeps or drops the draft and closes the window.
  void close(std::optional<std::uint32_t> pressed = std::nullopt);
  // Deletes the draft behind the main window's undo window.
  void delete_draft();

  // Sets every input from the message, the identities and the main window's form.
  void render() override;
  // (Re)creates the body editor with the message's body, the layout form and the colour scheme;
  // with `swap`, an editor that holds a body only swaps the signature in it. The swap is numbered
  // here, and stays in what the editor is given until the page says it took it.
  void seed_body(std::optional<compose::SignatureSwap> swap = std::nullopt);
  // Has the body editor draw in the colour scheme the user holds now, keeping what is written in
  // it and its caret; an editor not yet shown is seeded again instead, so that no seed is lost.
  void follow_scheme() override;
  // Puts the caret back in the control that had it when the message was put away (`put_away`,
  // remembered by `remember_place`), else in the body when the message starts there (a reply
  // with its To filled); To takes it by itself otherwise.
  void place_caret();
  void remember_place();
  // Appends attachments to the message, then renders.
  void update(std::vector<DraftAttachmentInput> added);
  // Says in the window why files offered to the message were not attached, one reason a line;
  // no reasons clears what was said.
  void refuse(const std::vector<std::string>& reasons);

  // Ends the composing of the window's message, one finish at a time: asks the editor for its
  // latest content (waiting a few seconds at most), then without `main` keeps or drops the draft
  // and with `main` hands the message over for sending, and closes the window. Gives true when
  // no message is left in the window; a message that could not be saved stays in it, and its
  // error is shown. A message opened meanwhile keeps the window open.
  async::Task<bool> finish(std::shared_ptr<MainWindow> main);

  // Answers the window's close requests, each with a finish, until the window is gone, and has
  // every quit put the message away first.
  void watch_close();

  // Whether the window has been shown (after the editor's first report).
  bool shown() const override { return shown_.load(); }
  // The API client of this window.
  client::Client client() const { return client::Client(invoke_, *application_); }
  const std::shared_ptr<app::App>& app() const { return app_; }
  ravu::ui::NativeWindow& window() const { return *window_; }

  // How long a finish waits for the editor's answer before it goes on with the body held.
  static constexpr std::chrono::seconds kFlushLimit{3};
  // How soon after a change the desk's copy of the message follows it (unsent.hpp): while the
  // person types it is written about once in that time, never once a key.
  static constexpr std::chrono::seconds kCopyDelay{1};

 private:
  struct PendingFlush {
    std::string id;
    std::uint64_t number = 0;
    async::oneshot::Sender<bool> done;
  };

  // Changes the message, when there is one, then renders.
  template <class Change>
  void edit(Change change) {
    app_->compose_message.with([&](std::optional<Message>& message) {
      if (message) change(*message);
    });
    render();
  }

  compose::BodyForm form() const;
  // Sets the body's seed from the message and the pending swap; the caller holds pending_mutex_.
  void write_seed();
  // From the action that puts the window away (closing it, or sending): what is typed after its
  // key belongs to the main window, where the focus lands once this window goes. Here the letters
  // would go into the message on its way out, and there the window's shortcuts must not still take
  // them for keys meant for this one.
  void leave_keys_to_main(std::optional<std::uint32_t> pressed);
  async::Task<void> attach_files();
  async::Task<void> watch();
  async::Task<bool> wait_for_editor(async::oneshot::Receiver<bool> done);
  void spawn(async::Task<void> task);
  // Has the desk's copy of the message follow it, `kCopyDelay` from the first change not copied.
  void copy_soon();

  std::shared_ptr<app::App> app_;
  ravu::ui::ViewHandle handle_;
  std::shared_ptr<ravu::ui::NativeWindow> window_;
  engine::RuntimeHandle runtime_;
  // Puts the message away before the application quits, while the window is open.
  quitting::Steps::Registration quit_step_;
  std::unique_ptr<app::EngineApplication> application_;
  std::shared_ptr<client::WindowInvoke> invoke_;
  async::Semaphore finishing_{1};
  std::mutex pending_mutex_;
  std::optional<PendingFlush> pending_flush_;
  // The signature swap the page has not yet said it took.
  std::optional<compose::SignatureSwap> pending_swap_;
  std::atomic<bool> shown_ = false;
  std::atomic<bool> choosing_files_ = false;
  std::atomic<bool> copy_due_ = false;
  std::mutex subject_mutex_;
  std::optional<compose::Caret> subject_selection_;
  // Why the last files offered to a message were not attached, and that message's id: said in
  // the window, beside its files, until files are next offered or another message is shown.
  std::mutex refused_mutex_;
  std::optional<std::pair<std::string, std::string>> refused_;
  // The id of the message whose send was refused: why is said in the window until the message
  // may go, or another message is shown.
  std::mutex send_refused_mutex_;
  std::optional<std::string> send_refused_;
};

// The compose view type of the native UI runtime: its descriptor and the dispatch of its actions.
struct Compose {
  static const ravu::ui::ViewDescriptor& descriptor();
  static std::expected<void, ravu::ui::EventError> dispatch(ComposeView& view,
                                                            const ravu::ui::ViewHandle& handle,
                                                            const ravu::ui::ActionEvent& event);
};

// Registers the view "compose"; its windows' tasks run on `runtime`.
std::expected<void, ravu::ui::ViewError> register_view(ravu::ui::Views& views,
                                                       std::shared_ptr<app::App> app,
                                                       engine::RuntimeHandle runtime);

// The view's open callback: makes the controller, records it in the application state, seeds
// the editor, renders, holds the window's close and starts answering close requests.
std::shared_ptr<ComposeView> open_view(std::shared_ptr<app::App> app, ravu::ui::ViewHandle handle,
                                       std::shared_ptr<ravu::ui::NativeWindow> window,
                                       engine::RuntimeHandle runtime);

// Opens the compose window for the message, or reuses the open one: the message it held is kept
// or dropped by the draft rule first. A message left waiting by a window that never opened is
// kept before it is replaced. A message that cannot be saved stays in the window, and the new
// one is saved as a draft instead, so that neither is lost. Any task.
async::Task<void> open(std::shared_ptr<app::App> app, Message message);

// What a draft keeps of the message, as PUT "/drafts/{id}" takes it.
server::api::DraftRequest draft_request(const Message& message);

// Whether the draft holds anything: an address, a subject, a body or an attachment.
bool holds_content(const server::api::DraftRequest& draft);

// Stores the draft under the id.
async::Task<client::ApiResult<void>> store_draft(client::Client client, std::string id,
                                                 server::api::DraftRequest draft);

// The draft rule: a message unchanged since it opened is left alone; one with any address,
// subject, body or attachment is saved as a draft under its id; an emptied stored draft is
// deleted; an emptied new one is left alone.
async::Task<client::ApiResult<void>> keep(client::Client client, Message message);

// The compose window's `app::Composer`, for the program to install: open, discard_draft, drop
// and put_away below.
std::shared_ptr<const app::Composer> composer();

// Closes the compose window without saving when it shows that draft, and gives its message to
// the caller, which owns its content from here.
std::optional<Message> discard_draft(app::App& app, std::string_view draft_id);

// Drops the message of the compose window, or the one waiting for it, and closes the window
// unsaved: it was written as an account that has signed out, and nothing of it is sent or saved.
void drop(app::App& app);

// Puts the message of the compose window away before the workspace changes or the application
// quits: saved or dropped by the draft rule and the window closed. False when a message could not
// be saved: it stays (its error shown), and the switch or quit must not go ahead. Any task.
async::Task<bool> put_away(std::shared_ptr<app::App> app);

// Puts the messages that the last run left unsent or unsaved (unsent.hpp) in Drafts, and says so
// in the main window: those being written, and those handed over for sending that are neither in
// the device's queue nor in Sent, which were not sent. One in the queue goes out from there, once;
// one in Sent is done. One whose fate cannot be told is put in Drafts with a notice to look in Sent
// before sending it again. A copy that cannot be stored stays for the next start. Any task, once
// the workspace is open.
async::Task<void> recover(std::shared_ptr<app::App> app, std::shared_ptr<MainWindow> main);

// Starts the main window's refresh, when it is open.
void drafts_changed(const app::App& app);

// Tells the user of a compose failure: the main window's notice, else standard error.
void say(const app::App& app, std::string text);

// Hands the message to the main window's undo window ("Message queued"); sent when the window
// ends, opened again in the compose window when it is undone or the sending fails while the
// sign-in lasts.
void send_later(std::shared_ptr<MainWindow> main, std::shared_ptr<app::App> app, Message message);

// Takes back the send of that draft while it waits out its undo time: it does not go, and its
// message, with the words written last, is the caller's, its desk copy gone as `discard_draft`
// takes it. None when no send of the draft waits.
std::optional<app::App::WaitingSend> withdraw_send(app::App& app, std::string_view draft_id);

// A new Message-ID for a message handed over for sending: 32 random hexadecimal digits and
// "@zarno"; none when the system gives no random bytes, and the service chooses one.
std::optional<std::string> outgoing_message_id();

// The send of the draft that the device's queue holds, or none.
const server::action::QueuedAction* queued_send(
    const std::vector<server::action::QueuedAction>& queue, std::string_view draft_id);

// The open main window, if any: the stand-in of the application state's `main_window` slot, else
// the main window of its `main`.
std::shared_ptr<MainWindow> main_window(const app::App& app);

}  // namespace zarno::compose_view
