/*
 * Holds one event emitter in a slot that is filled at most once. Readers take no lock: they touch
 * the optional only after seeing the flag raised.
 */
#include "src/engine/emitter.hpp"

#include <atomic>
#include <mutex>
#include <optional>

namespace zarno::app {

namespace {

std::mutex filling;
std::optional<ravu::runtime::EventEmitter> stored;  // Written once, under `filling`,
std::atomic<bool> filled = false;                   // before this is raised.

}  // namespace

bool set_emitter(ravu::runtime::EventEmitter emitter) {
  std::lock_guard hold(filling);
  if (filled.load(std::memory_order_acquire)) return false;
  stored.emplace(std::move(emitter));
  // Release pairs with the acquire in `emitter`: whoever reads true also sees the finished
  // `emplace`.
  filled.store(true, std::memory_order_release);
  return true;
}

const ravu::runtime::EventEmitter* emitter() {
  return filled.load(std::memory_order_acquire) ? &*stored : nullptr;
}

}  // namespace zarno::app
