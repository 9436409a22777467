/*
 * Gives callers the installed composer and the id of the message in the state's compose slot.
 */
#include "src/engine/compose_window.hpp"

#include <stdexcept>

namespace zarno::app {

const Composer& App::composer() const {
  if (!composer_) throw std::logic_error("no compose window was installed");
  return *composer_;
}

// Stored without a lock, so it must not run alongside `composer()`.
void App::install_composer(std::shared_ptr<const Composer> composer) {
  composer_ = std::move(composer);
}

std::optional<std::string> written_id(App& app) {
  return app.compose_message.with([](const std::optional<compose::Message>& message) {
    return message ? std::optional(message->id) : std::nullopt;
  });
}

}  // namespace zarno::app
