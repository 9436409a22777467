#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/src/async/queue.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/owner.hpp"
#include "ravu/core/runtime/stream.hpp"

namespace ravu::stream_transport {
class Transport;
}

// The channels that the native side knows of. A channel carries an ordered sequence of JSON
// messages to a receiver: a page (its messages travel as scripts) or in-process code that holds
// the receiving end of a queue. A channel is handed around as the text "__CHANNEL__:" and its id.
// A page's channel can also carry one byte stream over the stream transport, which the table
// starts, leases and stops.
namespace ravu::runtime {

// Where the messages for a channel handle go.
enum class ChannelRoute {
  native,  // into the in-process queue of the owner's channel
  page,    // to the owner's page
  closed,  // nowhere: the owner has opened native channels and none has this id
};

class ChannelTable;

// The receiving side of a native channel, held by the code that opened it. Dropping it removes the
// channel. Used by one thread at a time.
class NativeChannel {
 public:
  NativeChannel(NativeChannel&&) noexcept = default;
  NativeChannel& operator=(NativeChannel&&) = delete;
  ~NativeChannel();

  const owner::WindowOwner& owner() const { return owner_; }
  std::uint64_t id() const { return id_; }
  // The handle to pass to a command: the JSON string "__CHANNEL__:" and the id.
  json::Value handle() const;
  // The messages sent on the channel, in order; it ends once the channel is removed.
  async::queue::Receiver<json::Value>& messages() { return messages_; }

 private:
  friend ChannelTable;
  NativeChannel(std::shared_ptr<ChannelTable> table, owner::WindowOwner owner, std::uint64_t id,
                async::queue::Receiver<json::Value> messages);

  std::shared_ptr<ChannelTable> table_;
  owner::WindowOwner owner_;
  std::uint64_t id_;
  async::queue::Receiver<json::Value> messages_;
};

// The table of channels, at most 1024 for all windows together. Channels are looked up by their
// owner (label, generation and origin) and id; keys count from 1 and are never reused. Every
// member may be called from any thread; none calls out while holding the table's lock. The
// transport's lock may be held while the table's is taken, never the other way round.
class ChannelTable : public std::enable_shared_from_this<ChannelTable> {
 public:
  static constexpr std::size_t max_entries = 1024;

  ChannelTable();
  ~ChannelTable();

  // A receiver of what a page sends on a channel.
  using Handler = std::function<void(json::Value)>;

  // Opens a native channel for the owner; nothing when the table is full or the keys are spent.
  std::optional<NativeChannel> open_native(const owner::WindowOwner& owner);
  // Puts the value into the owner's native channel; false when there is none, it has no queue, or
  // its receiver is gone (the value is dropped).
  bool send_to_native(const owner::WindowOwner& owner, std::uint64_t id, json::Value value);
  ChannelRoute consumer(const owner::WindowOwner& owner, std::uint64_t id);
  // Attaches the receiver of the page's messages on one of the owner's channels; false when the
  // owner has no channel with that id.
  bool set_handler(const owner::WindowOwner& owner, std::uint64_t id, Handler handler);
  // Hands a message from the page to the channel's handler, outside the lock; false when the
  // owner's channel has none.
  bool dispatch_message(const owner::WindowOwner& owner, std::uint64_t id, json::Value value);
  // Removes and finishes the owner's channel; false when it has none with that id.
  bool remove(const owner::WindowOwner& owner, std::uint64_t id);
  // For a closed window: forgets that the owner opened native channels and finishes all its
  // channels.
  void remove_owner(const owner::WindowOwner& owner);
  // For a closed native view: finishes all the owner's channels; the owner stays known.
  void close_native_owner(const owner::WindowOwner& owner);
  // At shutdown: stops the transport and empties the table. Keys and lease numbers keep
  // counting.
  void reset();

  // At host start: registers the stream "channel", records the origins that may connect besides
  // "ravu://app" and allows the transport to start on demand; with `start_now`, starts it at once
  // (its error fails the start and changes nothing).
  Result<void> start(std::vector<std::string> origins, bool start_now);
  // Starts the transport when it is allowed and not running; success when it is not allowed.
  Result<void> ensure_transport();
  // The running transport's port.
  std::optional<std::uint16_t> transport_port() const;

  // "__channel:binary_endpoint": a lease on the owner's page channel for its byte stream, as the
  // descriptor's JSON text with the key "lease" (the lease number as a decimal string) added.
  // The previous lease of the channel is revoked first. Fails with the command's error text.
  std::expected<std::string, std::string> binary_endpoint(const owner::WindowOwner& owner,
                                                          std::uint64_t id);
  // "__channel:binary_cancel": revokes the channel's lease when its number is `lease`; a stale
  // number changes nothing.
  void binary_cancel(const owner::WindowOwner& owner, std::uint64_t id, std::uint64_t lease);
  // The handler of the stream "channel": attaches the writer to the channel whose key the path
  // names ("/<key>") and holds it until the stream ends.
  std::expected<void, std::string> serve_stream(
      const stream::StreamRequest& request, const std::shared_ptr<stream::StreamWriter>& writer);

  const std::shared_ptr<stream::StreamRegistry>& streams() const { return streams_; }

 private:
  struct Lease {
    std::string token;
    std::uint64_t number = 0;
  };
  struct Entry {
    owner::WindowOwner owner;
    std::uint64_t key = 0;
    std::uint64_t page_id = 0;
    Handler handler;
    std::optional<async::queue::Sender<json::Value>> consumer;
    std::optional<Lease> lease;
    std::shared_ptr<stream::StreamWriter> writer;
  };

  // Under the lock.
  std::vector<Entry>::iterator find(const owner::WindowOwner& owner, std::uint64_t id);
  std::vector<Entry> take_owner(const owner::WindowOwner& owner);
  // Gives the entry the next key, and the page id or else the key.
  bool insert(Entry entry, std::optional<std::uint64_t> page_id);
  // Outside the table's lock: ends the entry's stream and revokes its lease.
  void finish(std::vector<Entry> entries);
  void revoke(const std::string& token);
  Result<void> ensure_locked();

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::set<owner::WindowOwner> native_owners_;
  std::uint64_t last_key_ = 0;
  std::uint64_t last_lease_ = 0;

  std::shared_ptr<stream::StreamRegistry> streams_;
  mutable std::mutex transport_mutex_;
  std::unique_ptr<stream_transport::Transport> transport_;
  std::vector<std::string> origins_;
  bool on_demand_ = false;
};

}  // namespace ravu::runtime
