#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/ui/view.hpp"
#include "server/src/events.hpp"
#include "src/client/records.hpp"
#include "src/engine/local_router.hpp"

// The event streams that the desktop's event loops read: the local copy's, in-process, and an
// HTTP server's, through the framework's HTTP plug-in, which hands each frame to the main window
// over a native channel. Both give the same frames, decoded here into messages.
namespace zarno::events {

// A frame as both sources deliver it, told apart by its "type".
struct Frame {
  struct Open {
    static constexpr auto fields = json::Fields<Open>{};
  };
  struct Event {
    std::string data;
    std::optional<std::string> event;

    static constexpr auto fields =
        json::fields(json::field("data", &Event::data), json::field("event", &Event::event));
  };
  struct Reconnecting {
    static constexpr auto fields = json::Fields<Reconnecting>{};
  };
  struct Closed {
    static constexpr auto fields = json::Fields<Closed>{};
  };

  std::variant<Open, Event, Reconnecting, Closed> kind;

  static constexpr auto variants =
      json::tagged_inside("type", &Frame::kind, {"open", "event", "reconnecting", "closed"});
};

// The state of a stream's connection.
enum class Link { open, reconnecting, closed };

// An approval request of an assistant, as the hosted stream's "approval" events carry it.
struct Approval {
  client::AssistantActivity activity;
};

// What a frame becomes: a mail event (a sync status or a replica invalidation), an approval, or
// a change of the link.
using StreamMessage = std::variant<server::MailEvent, Approval, Link>;

// The kinds of failure of a stream; the texts are the errors' own.
enum class EventsError {
  channel,           // the main window's channel could not be opened
  command,           // a framework command failed, or the source sent an error text
  invalid_resource,  // "event stream returned an invalid resource"
  frame,             // "invalid event stream frame: " and the reader's message
};

// The message a frame stands for, or an `EventsError::frame` error.
Result<StreamMessage> decode(const json::Value& frame);

// The address a stream opens: the base without its trailing "/", then "/events?sync=1", and
// "&approvals=1" when approvals are asked for.
std::string stream_path(bool approvals);

// An open stream. Used by one task at a time.
class EventStream {
 public:
  // Opens "/events" with the desktop's flags: through the in-process router when one is given,
  // else through the HTTP plug-in on behalf of the window, with the bearer token and, when
  // given, the workspace header.
  static async::Task<Result<EventStream>> open(std::shared_ptr<ravu::ui::NativeWindow> window,
                                               std::string base_url, std::string token,
                                               std::optional<std::string> workspace,
                                               std::optional<engine::LocalRouter> router,
                                               bool approvals);

  // The next message, an error for an item that failed, or nothing once the source has closed.
  async::Task<std::optional<Result<StreamMessage>>> recv();

  // Ends the stream; a hosted stream's resource is closed through the framework.
  async::Task<Result<void>> close();

 private:
  struct Local {
    std::optional<async::queue::Receiver<engine::StreamItem>> items;
  };
  struct Hosted {
    std::uint64_t resource;
    std::shared_ptr<ravu::ui::NativeWindow> window;
    std::optional<ravu::runtime::NativeChannel> channel;
  };

  explicit EventStream(std::variant<Local, Hosted> source) : source_(std::move(source)) {}

  std::variant<Local, Hosted> source_;
};

}  // namespace zarno::events
