/*
 * Turns a verb of the window into the record that the batch request carries. It visits the variant
 * and picks the record at compile time from the type of the alternative held, copying the verb's
 * parameters across. The verbs on files have no such record and give none, so a caller has to run
 * those another way.
 */
#include "src/main_view/batch/verb.hpp"

#include <utility>

namespace zarno::main_view {

std::optional<server::action::BatchAction> Verb::batch_action() const {
  namespace action = server::action::verb;
  using Action = std::optional<server::action::BatchAction>;
  const auto made = [](auto value) -> Action { return server::action::BatchAction{{value}}; };
  return std::visit(
      [&](const auto& verb) -> Action {
        using V = std::decay_t<decltype(verb)>;
        if constexpr (std::is_same_v<V, verbs::Screen>) {
          return made(action::Screen{verb.verdict});
        } else if constexpr (std::is_same_v<V, verbs::Route>) {
          return made(action::Route{verb.view});
        } else if constexpr (std::is_same_v<V, verbs::Move>) {
          return made(action::PutInView{verb.view});
        } else if constexpr (std::is_same_v<V, verbs::Unlater>) {
          // Leaving Later and entering it share one record: here its fields keep their defaults,
          // and the next branch fills them.
          return made(action::State{});
        } else if constexpr (std::is_same_v<V, verbs::Later>) {
          return made(action::State{.state = "later", .until = verb.until, .cancel = verb.cancel});
        } else if constexpr (std::is_same_v<V, verbs::Read>) {
          return made(action::Read{verb.seen});
        } else if constexpr (std::is_same_v<V, verbs::Pin>) {
          return made(action::Pin{verb.pinned});
        } else if constexpr (std::is_same_v<V, verbs::Trash>) {
          return made(action::Trash{});
        } else if constexpr (std::is_same_v<V, verbs::Delete>) {
          return made(action::Delete{});
        } else if constexpr (std::is_same_v<V, verbs::DropDraft>) {
          return made(action::DeleteDraft{});
        } else {
          // Open and Save end here. A new alternative without a branch of its own would compile
          // and end here too, giving none.
          return std::nullopt;
        }
      },
      value);
}

}  // namespace zarno::main_view
