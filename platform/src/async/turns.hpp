#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/src/async/semaphore.hpp"
#include "platform/src/async/task.hpp"

namespace platform::async {

// A bounded number of turns for each key (a caller, an account): whoever holds a key's turns
// makes the next taker of that key wait, and never a taker of another key. A key's entry lives
// only while one of its turns is held or waited for. Any thread may take and drop turns.
class KeyedTurns {
  struct Entry {
    explicit Entry(std::size_t per_key) : gate(per_key) {}
    Semaphore gate;
    std::size_t users = 0;
  };

 public:
  class [[nodiscard]] Turn {
   public:
    Turn(Turn&& other) noexcept
        : turns_(std::exchange(other.turns_, nullptr)),
          key_(std::move(other.key_)),
          permit_(std::move(other.permit_)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      permit_.reset();
      if (turns_) turns_->leave(key_);
    }

   private:
    friend KeyedTurns;
    Turn(KeyedTurns& turns, std::string key) : turns_(&turns), key_(std::move(key)) {}
    KeyedTurns* turns_;
    std::string key_;
    std::optional<Semaphore::Permit> permit_;
  };

  explicit KeyedTurns(std::size_t per_key) : per_key_(per_key) {}
  KeyedTurns(const KeyedTurns&) = delete;
  KeyedTurns& operator=(const KeyedTurns&) = delete;

  // Completes holding one of the key's turns, which goes back when the value goes. Cancellable:
  // a cancelled wait holds nothing.
  Task<Turn> take(std::string key) {
    Entry& entry = enter(key);
    // Made before the wait, so that a cancelled wait leaves the entry too.
    Turn turn(*this, std::move(key));
    turn.permit_.emplace(co_await entry.gate.acquire());
    co_return turn;
  }

 private:
  Entry& enter(const std::string& key) {
    const std::lock_guard lock(mutex_);
    auto& entry = entries_[key];
    if (!entry) entry = std::make_unique<Entry>(per_key_);
    ++entry->users;
    return *entry;
  }

  void leave(const std::string& key) {
    const std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (--found->second->users == 0) entries_.erase(found);
  }

  const std::size_t per_key_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace platform::async
