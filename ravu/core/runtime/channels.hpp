#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/src/async/queue.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/owner.hpp"

// The channels that the native side knows of. A channel carries an ordered sequence of JSON
// messages to a receiver: a page (its messages travel as scripts) or in-process code that holds
// the receiving end of a queue. A channel is handed around as the text "__CHANNEL__:" and its id.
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
// member may be called from any thread; none calls out while holding the table's lock.
class ChannelTable : public std::enable_shared_from_this<ChannelTable> {
 public:
  static constexpr std::size_t max_entries = 1024;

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
  // At shutdown: empties the table. Keys keep counting.
  void reset();

 private:
  struct Entry {
    owner::WindowOwner owner;
    std::uint64_t key = 0;
    std::uint64_t page_id = 0;
    Handler handler;
    std::optional<async::queue::Sender<json::Value>> consumer;
  };

  // Under the lock.
  std::vector<Entry>::iterator find(const owner::WindowOwner& owner, std::uint64_t id);
  std::vector<Entry> take_owner(const owner::WindowOwner& owner);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::set<owner::WindowOwner> native_owners_;
  std::uint64_t last_key_ = 0;
};

}  // namespace ravu::runtime
