/*
 * Keeps one vector of channel entries, guarded by mutex_, and one optional stream transport,
 * guarded by transport_mutex_. An entry is created either by open_native, with a queue for
 * in-process code, or by binary_endpoint, when a page first asks for a byte stream.
 * binary_endpoint mints a lease whose path holds the entry's key, and serve_stream later reads
 * that key back to attach the connection's writer. Removal takes entries out under the table's
 * lock and hands them to finish after releasing it, since finish takes the transport's lock and
 * the two may only nest transport first.
 */
#include "ravu/core/runtime/channels.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "platform/src/text.hpp"
#include "ravu/core/runtime/stream_transport.hpp"

namespace ravu::runtime {
namespace {

// The single text for each refusal in binary_endpoint except a transport that fails to start,
// which carries its own error.
constexpr std::string_view unavailable = "Binary stream unavailable";
// Used both to register the handler in start and to mint leases in binary_endpoint, so the two
// names have to stay equal.
constexpr std::string_view channel_stream = "channel";

// The channel key that a stream path names: "/<key>" with anything after a further "/" ignored,
// the key decimal with at most one leading "+".
std::optional<std::uint64_t> stream_key(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  // Without a further slash, find gives npos and substr takes the whole rest: "/12/x" and "/+12"
  // both come down to "12".
  auto digits = path.substr(0, path.find('/'));
  if (digits.starts_with('+')) digits.remove_prefix(1);
  return text::parse_decimal(digits);
}

}  // namespace

ChannelTable::ChannelTable() : streams_(std::make_shared<stream::StreamRegistry>()) {}

// Defined here because the header only forward-declares Transport, and destroying the unique_ptr
// needs the complete type.
ChannelTable::~ChannelTable() = default;

NativeChannel::NativeChannel(std::shared_ptr<ChannelTable> table, owner::WindowOwner owner,
                             std::uint64_t id, async::queue::Receiver<json::Value> messages)
    : table_(std::move(table)), owner_(std::move(owner)), id_(id), messages_(std::move(messages)) {}

NativeChannel::~NativeChannel() {
  // A moved-from channel has a null table_, so only the object that still holds the table removes
  // the entry. The id may already be gone through remove_owner or reset; remove then just returns
  // false.
  if (table_) table_->remove(owner_, id_);
}

json::Value NativeChannel::handle() const {
  return json::Value(std::format("__CHANNEL__:{}", id_));
}

// The caller holds mutex_, and the iterator is good only until the lock is released or entries_
// changes.
std::vector<ChannelTable::Entry>::iterator ChannelTable::find(const owner::WindowOwner& owner,
                                                              std::uint64_t id) {
  return std::ranges::find_if(
      entries_, [&](const Entry& entry) { return entry.page_id == id && entry.owner == owner; });
}

// With last_key_ at 4, a native channel gets key 5 and page id 5, while a page's channel 2 gets
// key 5 and page id 2. Page ids may repeat between owners, keys do not, which is why stream paths
// carry the key.
bool ChannelTable::insert(Entry entry, std::optional<std::uint64_t> page_id) {
  if (entries_.size() >= max_entries || last_key_ == std::numeric_limits<std::uint64_t>::max()) {
    return false;
  }
  entry.key = ++last_key_;
  entry.page_id = page_id.value_or(entry.key);
  entries_.push_back(std::move(entry));
  return true;
}

std::optional<NativeChannel> ChannelTable::open_native(const owner::WindowOwner& owner) {
  auto [sender, receiver] = async::queue::unbounded<json::Value>();
  std::uint64_t key = 0;
  {
    std::scoped_lock lock(mutex_);
    if (!insert({.owner = owner, .consumer = std::move(sender)}, std::nullopt)) return std::nullopt;
    // Read before the lock is released, as another thread's insert would advance last_key_. A
    // native channel's id is its key.
    key = last_key_;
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
    // The sender is copied so that the send happens outside the lock; the entry may be removed in
    // between without invalidating the copy.
    consumer = entry->consumer;
  }
  return consumer->try_send(std::move(value));
}

ChannelRoute ChannelTable::consumer(const owner::WindowOwner& owner, std::uint64_t id) {
  std::scoped_lock lock(mutex_);
  auto entry = find(owner, id);
  if (entry != entries_.end()) return entry->consumer ? ChannelRoute::native : ChannelRoute::page;
  // An unknown id is normal for a page's channel, which has no entry until binary_endpoint makes
  // one. It therefore counts as closed only for an owner that has opened a native channel.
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
    // Calling a copy outside the lock lets the handler call back into the table, even to remove
    // its own channel. A removal on another thread does not stop a call already under way.
    handler = entry->handler;
  }
  handler(std::move(value));
  return true;
}

bool ChannelTable::remove(const owner::WindowOwner& owner, std::uint64_t id) {
  std::vector<Entry> removed;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    if (entry == entries_.end()) return false;
    removed.push_back(std::move(*entry));
    entries_.erase(entry);
  }
  finish(std::move(removed));
  return true;
}

// The entries have already left the table, so this needs no table lock. A serve_stream that wakes
// afterwards no longer finds its key and has nothing to detach.
void ChannelTable::finish(std::vector<Entry> entries) {
  for (auto& entry : entries) {
    if (entry.writer) {
      entry.writer->finish();
      entry.writer->cancel();
    }
    if (entry.lease) revoke(entry.lease->token);
  }
  // Dropping the entries drops their handlers and their queues' senders, which ends the native
  // receivers.
}

void ChannelTable::revoke(const std::string& token) {
  std::scoped_lock lock(transport_mutex_);
  if (transport_) transport_->revoke(token);
}

std::vector<ChannelTable::Entry> ChannelTable::take_owner(const owner::WindowOwner& owner) {
  std::vector<Entry> taken;
  // The partition moves the owner's entries to the tail and returns that tail, with both groups
  // keeping their order.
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
    // Once forgotten, the owner's unknown ids route to the page again instead of closed.
    native_owners_.erase(owner);
    taken = take_owner(owner);
  }
  finish(std::move(taken));
}

void ChannelTable::close_native_owner(const owner::WindowOwner& owner) {
  std::vector<Entry> taken;
  {
    std::scoped_lock lock(mutex_);
    taken = take_owner(owner);
  }
  finish(std::move(taken));
}

void ChannelTable::reset() {
  std::unique_ptr<stream_transport::Transport> stopped;
  {
    std::scoped_lock lock(transport_mutex_);
    origins_.clear();
    // Cleared together with the transport, so that a later ensure_transport or binary_endpoint
    // cannot start it again before the next start.
    on_demand_ = false;
    stopped = std::move(transport_);
  }
  // Destroyed after the transport's lock is released. The revoke calls made by finish below then
  // find no transport and do nothing.
  stopped.reset();
  std::vector<Entry> taken;
  {
    std::scoped_lock lock(mutex_);
    native_owners_.clear();
    taken = std::exchange(entries_, {});
  }
  finish(std::move(taken));
}

Result<void> ChannelTable::start(std::vector<std::string> origins, bool start_now) {
  std::scoped_lock lock(transport_mutex_);
  // The registration outlives reset, so a second start must not repeat it.
  if (!streams_->contains(channel_stream)) {
    streams_->register_handler(
        std::string(channel_stream),
        [weak = weak_from_this()](const stream::StreamRequest& request,
                                  const std::shared_ptr<stream::StreamWriter>& writer)
            -> std::expected<void, std::string> {
          auto table = weak.lock();
          if (!table) return std::unexpected("no channel under this id");
          return table->serve_stream(request, writer);
        });
  }
  std::unique_ptr<stream_transport::Transport> started;
  // A failure returns here, before the transport, origins and on-demand flag are assigned.
  if (start_now) started = TRY(stream_transport::Transport::start(streams_, origins));
  transport_ = std::move(started);
  origins_ = std::move(origins);
  on_demand_ = true;
  return {};
}

// The caller holds transport_mutex_. Success does not imply a running transport: when starting on
// demand is not allowed, transport_ stays null, which binary_endpoint checks for.
Result<void> ChannelTable::ensure_locked() {
  if (transport_ || !on_demand_) return {};
  transport_ = TRY(stream_transport::Transport::start(streams_, origins_));
  return {};
}

Result<void> ChannelTable::ensure_transport() {
  std::scoped_lock lock(transport_mutex_);
  return ensure_locked();
}

std::optional<std::uint16_t> ChannelTable::transport_port() const {
  std::scoped_lock lock(transport_mutex_);
  if (!transport_) return std::nullopt;
  return transport_->port();
}

std::expected<std::string, std::string> ChannelTable::binary_endpoint(
    const owner::WindowOwner& owner, std::uint64_t id) {
  // Held to the end, so two requests for the same channel cannot interleave between the two table
  // sections below.
  std::scoped_lock transport_lock(transport_mutex_);
  if (auto ensured = ensure_locked(); !ensured) {
    return std::unexpected("Failed to start binary stream transport: " + ensured.error().text());
  }
  if (!transport_) return std::unexpected(std::string(unavailable));
  std::uint64_t key = 0;
  std::uint64_t number = 0;
  std::optional<Lease> previous;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    if (entry == entries_.end()) {
      if (!insert({.owner = owner}, id)) return std::unexpected(std::string(unavailable));
      entry = std::prev(entries_.end());
    }
    if (last_lease_ == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(std::string(unavailable));
    }
    number = ++last_lease_;
    key = entry->key;
    // The old lease leaves the entry before it is revoked. If minting then fails, the entry stays
    // in the table without a lease.
    previous = std::exchange(entry->lease, std::nullopt);
  }
  // Calls the transport directly, because the member revoke would lock transport_mutex_ a second
  // time.
  if (previous) transport_->revoke(previous->token);
  auto descriptor = transport_->mint(channel_stream, std::format("/{}", key));
  if (!descriptor) return std::unexpected(std::string(unavailable));
  {
    std::scoped_lock lock(mutex_);
    // The table was unlocked while minting, so the entry may have moved or gone. It is looked up
    // again by key, and a token left without an entry is revoked.
    auto entry = std::ranges::find(entries_, key, &Entry::key);
    if (entry == entries_.end()) {
      transport_->revoke(descriptor->token);
      return std::unexpected(std::string(unavailable));
    }
    entry->lease = Lease{.token = descriptor->token, .number = number};
  }
  auto text = descriptor->to_json();
  // Drops the closing brace to append one more member: {"a":1} with number 7 becomes
  // {"a":1,"lease":"7"}. The string keeps all 64 bits, which a JavaScript number loses above 2^53.
  text.pop_back();
  text += std::format(",\"lease\":\"{}\"}}", number);
  return text;
}

void ChannelTable::binary_cancel(const owner::WindowOwner& owner, std::uint64_t id,
                                 std::uint64_t lease) {
  std::optional<Lease> taken;
  {
    std::scoped_lock lock(mutex_);
    auto entry = find(owner, id);
    // If lease 3 has been replaced by lease 4, a late cancel of 3 matches nothing and the new
    // stream goes on.
    if (entry != entries_.end() && entry->lease && entry->lease->number == lease) {
      taken = std::exchange(entry->lease, std::nullopt);
    }
  }
  if (taken) revoke(taken->token);
}

std::expected<void, std::string> ChannelTable::serve_stream(
    const stream::StreamRequest& request, const std::shared_ptr<stream::StreamWriter>& writer) {
  auto refuse = [&](std::uint16_t status, std::string message) -> std::expected<void, std::string> {
    if (auto header = writer->write_header(status, "text/plain"); !header) {
      return std::unexpected(std::string(stream::text(header.error())));
    }
    writer->fail(status, std::move(message));
    // A refusal that reached the client counts as handled; only a header that could not be written
    // is returned as an error.
    return {};
  };
  auto key = stream_key(request.path);
  if (!key) return refuse(400, "malformed channel id in binary stream path");
  {
    std::scoped_lock lock(mutex_);
    auto entry = std::ranges::find(entries_, *key, &Entry::key);
    if (entry == entries_.end()) return refuse(404, "no channel under this id");
    // Checking and claiming under one lock means that of two simultaneous connections one gets the
    // channel and the other 409.
    if (entry->writer) return refuse(409, "channel already has an active binary stream");
    entry->writer = writer;
  }
  auto header = writer->write_header(200, "application/octet-stream");
  // Blocks the calling thread for the whole life of the stream, without holding the lock.
  if (header) writer->wait_until_terminal();
  {
    std::scoped_lock lock(mutex_);
    auto entry = std::ranges::find(entries_, *key, &Entry::key);
    // Runs after a failed header too, otherwise the channel would answer 409 from then on. The
    // comparison leaves alone a writer that is not this call's.
    if (entry != entries_.end() && entry->writer == writer) entry->writer.reset();
  }
  if (!header) return std::unexpected(std::string(stream::text(header.error())));
  return {};
}

}  // namespace ravu::runtime
