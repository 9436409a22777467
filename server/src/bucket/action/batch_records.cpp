/*
 * Maps each kind of queued intent to the bulk verb with the same effect, copying the fields that
 * the verb needs and giving none where there is no counterpart.
 */
#include "server/src/bucket/action/batch_records.hpp"

namespace zarno::server::action {

std::optional<BatchAction> BatchAction::replay(const ActionIntent& intent) {
  return std::visit(
      []<class I>(const I& gesture) -> std::optional<BatchAction> {
        using namespace intent;
        // Two intents share one verb with a flag: Unread becomes Read with false, and Unpin
        // becomes Pin with false.
        if constexpr (std::is_same_v<I, intent::Read>) return BatchAction{verb::Read{true}};
        if constexpr (std::is_same_v<I, Unread>) return BatchAction{verb::Read{false}};
        if constexpr (std::is_same_v<I, intent::Pin>) return BatchAction{verb::Pin{true}};
        if constexpr (std::is_same_v<I, Unpin>) return BatchAction{verb::Pin{false}};
        if constexpr (std::is_same_v<I, intent::PutInView>) {
          return BatchAction{verb::PutInView{gesture.view}};
        }
        if constexpr (std::is_same_v<I, intent::Trash>) return BatchAction{verb::Trash{}};
        if constexpr (std::is_same_v<I, intent::State>) {
          return BatchAction{verb::State{gesture.state, gesture.until, gesture.cancel}};
        }
        if constexpr (std::is_same_v<I, intent::Screen>) {
          return BatchAction{verb::Screen{gesture.verdict}};
        }
        if constexpr (std::is_same_v<I, intent::Route>)
          return BatchAction{verb::Route{gesture.view}};
        if constexpr (std::is_same_v<I, intent::DeleteDraft>) {
          return BatchAction{verb::DeleteDraft{}};
        }
        // A new intent type without a case above also ends here and compiles without complaint. No
        // case produces verb::Delete.
        return std::nullopt;
      },
      intent.value);
}

}  // namespace zarno::server::action
