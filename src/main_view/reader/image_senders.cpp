/*
 * Flips one sender in the stored list of those whose remote images load, then saves the
 * preferences through the client. The shared settings change only after a successful save, so a
 * failed load or save leaves them as they were.
 */
#include "src/main_view/reader/image_senders.hpp"

#include <set>
#include <utility>

#include "src/main_view/reader/cards.hpp"

namespace zarno::main_view::reader {

json::Value flip_sender(json::Value prefs, std::string_view sender) {
  // get_object() below needs an object; other keys of an existing one are kept.
  if (!prefs.is_object()) prefs = json::Object();
  const server::bucket::Settings current{.prefs = prefs, .start_space = std::nullopt};
  auto senders = image_senders(current);
  const std::string key(sender);
  if (!senders.erase(key)) senders.insert(key);
  json::Array list;
  for (const auto& entry : senders) list.emplace_back(entry);
  prefs.get_object()["load_images_from"] = std::move(list);
  return prefs;
}

async::Task<client::ApiResult<void>> toggle_image_sender(app::App& app, client::Client client,
                                                         std::string sender, async::Mutex& turn) {
  // Held until the coroutine ends, so toggles sharing this mutex cannot start from the same
  // settings and overwrite each other.
  auto held = co_await turn.lock();
  auto cached = app.settings.get();
  if (!cached) {
    auto loaded = co_await client.settings();
    if (!loaded) co_return std::unexpected(std::move(loaded).error());
    cached = *std::move(loaded);
  }
  auto saved = co_await client.update_settings(flip_sender(std::move(cached->prefs), sender));
  if (!saved) co_return std::unexpected(std::move(saved).error());
  app.settings.set(*std::move(saved));
  co_return client::ApiResult<void>();
}

}  // namespace zarno::main_view::reader
