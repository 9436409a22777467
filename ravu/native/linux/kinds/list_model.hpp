#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/nodes/node.hpp"

// The rows of a list node as GTK's list widgets see them: a list model of keyed rows, each holding
// its item and the echo sequences it has seen, grouped in sections by one item field. Main thread
// only.
extern "C" {
struct RavuNativeRow;
struct RavuListModel;
}

namespace ravu::native::kinds {

namespace json = platform::json;

// What one row holds. `position` is renumbered after every change of the model. The item is held
// as its compact JSON text and read whole only where the row's widgets are made, refreshed or
// changed, which only rows near the viewport are: a long list holds every row, and a parsed item
// takes about three times the heap of its text.
struct RowData {
  std::string key;
  std::string item_text;
  // The item's section value, kept beside its text (see `section_value`).
  std::string section;
  json::Object echoes;  // Node id in decimal -> the last echo sequence the row has seen.
  std::uint32_t position = 0;
  // The row's own instance, kept across recycling when its template hosts a native view.
  std::shared_ptr<nodes::Node> kept_instance;

  // The item, read from its text.
  json::Object item() const;
};

// A new row of the model, of a key and the item; null when the item is not an object. The row is
// not in the model until `model_insert`.
gtk::Ref<RavuNativeRow> native_row_new(RavuListModel* model, std::string_view key,
                                       const json::Value& item);
// A new row of the model, of a key and the text of its item as the batch brought it, which is
// read only when the row is shown; null when the text is not of an object.
gtk::Ref<RavuNativeRow> native_row_from_text(RavuListModel* model, std::string_view key,
                                             std::string_view item_text);
// Gives the row of the model a new item.
void set_row_item(RavuListModel* model, RavuNativeRow* row, const json::Object& item);
RowData& row_data(RavuNativeRow* row);
RowData& row_data(gpointer row);

// A new empty model; rows are grouped by the item member `section_field` when given.
gtk::Ref<RavuListModel> list_model_new(std::optional<std::string> section_field);

// The model's rows in order; changed only through the functions below, which renumber positions
// but do not announce: the caller announces the changed window with `model_announce`.
const std::vector<gtk::Ref<RavuNativeRow>>& model_rows(RavuListModel* model);
RavuNativeRow* model_find(RavuListModel* model, std::string_view key);
std::uint32_t model_size(RavuListModel* model);
const std::optional<std::string>& model_section_field(RavuListModel* model);
// The row's section value: its item's section field when that is a string, else "".
std::string_view section_value(RavuListModel* model, RavuNativeRow* row);
// The run of rows around the position (below the size) that share its section value:
// [start, end).
std::pair<std::uint32_t, std::uint32_t> model_section(RavuListModel* model, std::uint32_t position);
// Says that a row's item has a new section value. The functions below that change the rows need
// not: they say so themselves.
void model_section_changed(RavuListModel* model);

// Puts the row in at the position (not above the size); false for a taken key.
bool model_insert(RavuListModel* model, std::uint32_t position, gtk::Ref<RavuNativeRow> row);
// Moves the row at `from` to `to` (both below the size).
void model_move(RavuListModel* model, std::uint32_t from, std::uint32_t to);
// Takes `count` rows out from `start`, announcing the removal at once, and gives them back.
std::vector<gtk::Ref<RavuNativeRow>> model_remove_range(RavuListModel* model, std::uint32_t start,
                                                        std::uint32_t count);
// Takes every row out, announcing it, and gives them back in order.
std::vector<gtk::Ref<RavuNativeRow>> model_take_all(RavuListModel* model);
// Puts rows into an empty model, in order, announcing them; false, putting none, when the model
// is not empty or two rows share a key.
bool model_put_all(RavuListModel* model, std::vector<gtk::Ref<RavuNativeRow>> rows);
// Emits items-changed.
void model_announce(RavuListModel* model, std::uint32_t position, std::uint32_t removed,
                    std::uint32_t added);

}  // namespace ravu::native::kinds
