/*
 * Writes date sort keys in which IS NULL yields 0 or 1, putting undated rows last, or first for
 * oldest.
 */
#include "model/src/list_order.hpp"

#include <format>

namespace zarno::model {

std::string date_order(ListOrder order, std::string_view alias) {
  if (order == ListOrder::oldest) {
    return std::format("{0}.date IS NULL DESC, {0}.date ASC, {0}.message_id DESC", alias);
  }
  return std::format("{0}.date IS NULL, {0}.date DESC, {0}.message_id", alias);
}

}  // namespace zarno::model
