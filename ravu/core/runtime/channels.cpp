#include "ravu/core/runtime/channels.hpp"

#include <algorithm>
#include <format>
#include <limits>

namespace ravu::runtime {

NativeChannel::NativeChannel(std::shared_ptr<ChannelTable> table, owner::WindowOwner owner,
                             std::uint64_t id, async::queue::Receiver<json::Value> messages)
    : table_(std::move(table)), owner_(std::move(owner)), id_(id), messages_(std::move(messages)) {}

NativeChannel::~NativeChannel() {
  if (table_) table_->remove(owner_, id_);
}

json::Value NativeChannel::handle() const {
  return json::Value(std::format("__CHANNEL__:{}", id_));
}

std::vector<ChannelTable::Entry>::iterator ChannelTable::find(const owner::WindowOwner& owner,
                                                              std::uint64_t id) {
  return std::ranges::find_if(
      entries_, [&](const Entry& entry) { return entry.page_id == id && entry.owner == owner; });
}

std::optional<NativeChannel> ChannelTable::open_native(const owner::WindowOwner& owner) {
  auto [sender, receiver] = async::queue::unbounded<json::Value>();
  std::uint64_t key = 0;
  {
    std::scoped_lock lock(mutex_);
    if (entries_.size() >= max_entries || last_key_ == std::numeric_limits<std::uint64_t>::max()) {
      return std::nullopt;
    }
    key = ++last_key_;
    entries_.push_back({.owner = owner, .key = key, .page_id = key, .consumer = std::move(sender)});
    native_owners_.insert(owner);
  }
  return NativeChannel(shared_from_this(), owner, key, std::move(receiver));
}

bool ChannelTable::send_to_native(const owner::WindowOwner& owner, std::uint64_t id,
                                  json::Value value) {
  std::optional<async::queue::Sender<json::Value>> consumer;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    if (entry == entries_.end() || !entry->consumer) return false;
    consumer = entry->consumer;
  }
  return consumer->try_send(std::move(value));
}

ChannelRoute ChannelTable::consumer(const owner::WindowOwner& owner, std::uint64_t id) {
  std::scoped_lock lock(mutex_);
  auto entry = find(owner, id);
  if (entry != entries_.end()) return entry->consumer ? ChannelRoute::native : ChannelRoute::page;
  return native_owners_.contains(owner) ? ChannelRoute::closed : ChannelRoute::page;
}

bool ChannelTable::set_handler(const owner::WindowOwner& owner, std::uint64_t id, Handler handler) {
  std::scoped_lock lock(mutex_);
  auto entry = find(owner, id);
  if (entry == entries_.end()) return false;
  entry->handler = std::move(handler);
  return true;
}

bool ChannelTable::dispatch_message(const owner::WindowOwner& owner, std::uint64_t id,
                                    json::Value value) {
  Handler handler;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    if (entry == entries_.end() || !entry->handler) return false;
    handler = entry->handler;
  }
  handler(std::move(value));
  return true;
}

bool ChannelTable::remove(const owner::WindowOwner& owner, std::uint64_t id) {
  std::optional<Entry> removed;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    if (entry == entries_.end()) return false;
    removed.emplace(std::move(*entry));
    entries_.erase(entry);
  }
  // Dropping the entry drops its handler and its queue's sender, which ends the native receiver.
  return true;
}

std::vector<ChannelTable::Entry> ChannelTable::take_owner(const owner::WindowOwner& owner) {
  std::vector<Entry> taken;
  auto kept = std::ranges::stable_partition(
      entries_, [&](const Entry& entry) { return entry.owner != owner; });
  std::ranges::move(kept, std::back_inserter(taken));
  entries_.erase(kept.begin(), kept.end());
  return taken;
}

void ChannelTable::remove_owner(const owner::WindowOwner& owner) {
  std::vector<Entry> taken;
  {
    std::scoped_lock lock(mutex_);
    native_owners_.erase(owner);
    taken = take_owner(owner);
  }
}

void ChannelTable::close_native_owner(const owner::WindowOwner& owner) {
  std::vector<Entry> taken;
  {
    std::scoped_lock lock(mutex_);
    taken = take_owner(owner);
  }
}

void ChannelTable::reset() {
  std::vector<Entry> taken;
  {
    std::scoped_lock lock(mutex_);
    native_owners_.clear();
    taken = std::exchange(entries_, {});
  }
}

}  // namespace ravu::runtime
