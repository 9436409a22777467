/*
 * Holds a list's rows in order and serves them to GTK through GListModel and GtkSectionModel. Each
 * row keeps its item as JSON text along with the section value read from it, and a second index
 * finds rows by key. Changes of order go through renumber, which corrects the stored positions and
 * drops the known section runs; model_section works these out again when next asked. Removing a
 * range, taking all rows and putting all rows announce the change themselves, while after
 * model_insert and model_move the caller has to do so with model_announce.
 */
#include "ravu/native/linux/kinds/list_model.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "ravu/native/linux/nodes/batch_text.hpp"
#include "ravu/native/linux/nodes/json.hpp"

extern "C" {

// GObject allocates this struct without running C++ constructors, so the C++ part sits behind a
// pointer that init creates and finalize deletes. The parent must stay the first member for the
// GObject casts to work.
struct RavuNativeRow {
  GObject parent;
  ravu::native::kinds::RowData* data;
};
struct RavuNativeRowClass {
  GObjectClass parent;
};

struct ModelData {
  std::vector<ravu::gtk::Ref<RavuNativeRow>> rows;
  // Bare pointers into rows, which owns the objects. An entry must go when its row leaves, and a
  // row's key must not change while it is in the model.
  std::unordered_map<std::string, RavuNativeRow*> by_key;
  // Read whenever a row is made or its item is set. Without it the whole list counts as one
  // section.
  std::optional<std::string> section_field;
  // Where each run of rows of one section value starts, in order, while `sections_known`; worked
  // out again on the first question after a change. The toolkit asks for the section of each row
  // it lays out after a change, and one section can hold most of a long list, which a walk from
  // the row would read item by item.
  std::vector<std::uint32_t> section_starts;
  bool sections_known = false;
};

struct RavuListModel {
  GObject parent;
  ModelData* data;
};
struct RavuListModelClass {
  GObjectClass parent;
};

static void ravu_list_model_list_init(GListModelInterface* iface);
static void ravu_list_model_section_init(GtkSectionModelInterface* iface);

G_DEFINE_TYPE(RavuNativeRow, ravu_native_row, G_TYPE_OBJECT)
G_DEFINE_TYPE_WITH_CODE(RavuListModel, ravu_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, ravu_list_model_list_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_SECTION_MODEL,
                                                  ravu_list_model_section_init))

static void ravu_native_row_finalize(GObject* object) {
  // The data goes first, since the parent's finalize ends the object's life.
  delete reinterpret_cast<RavuNativeRow*>(object)->data;
  G_OBJECT_CLASS(ravu_native_row_parent_class)->finalize(object);
}
static void ravu_native_row_class_init(RavuNativeRowClass* type) {
  G_OBJECT_CLASS(type)->finalize = ravu_native_row_finalize;
}
static void ravu_native_row_init(RavuNativeRow* row) {
  row->data = new ravu::native::kinds::RowData();
}

static void ravu_list_model_finalize(GObject* object) {
  delete reinterpret_cast<RavuListModel*>(object)->data;
  G_OBJECT_CLASS(ravu_list_model_parent_class)->finalize(object);
}
static void ravu_list_model_class_init(RavuListModelClass* type) {
  G_OBJECT_CLASS(type)->finalize = ravu_list_model_finalize;
}
static void ravu_list_model_init(RavuListModel* model) { model->data = new ModelData(); }

static GType ravu_list_model_item_type(GListModel*) { return ravu_native_row_get_type(); }
static guint ravu_list_model_n_items(GListModel* list) {
  return static_cast<guint>(reinterpret_cast<RavuListModel*>(list)->data->rows.size());
}
static gpointer ravu_list_model_item(GListModel* list, guint position) {
  auto& rows = reinterpret_cast<RavuListModel*>(list)->data->rows;
  // Null past the end is what GListModel prescribes. Otherwise the caller gets a reference of its
  // own.
  if (position >= rows.size()) return nullptr;
  return g_object_ref(rows[position].get());
}
static void ravu_list_model_list_init(GListModelInterface* iface) {
  iface->get_item_type = ravu_list_model_item_type;
  iface->get_n_items = ravu_list_model_n_items;
  iface->get_item = ravu_list_model_item;
}

static void ravu_list_model_section(GtkSectionModel* section_model, guint position, guint* start,
                                    guint* end) {
  auto* model = reinterpret_cast<RavuListModel*>(section_model);
  auto size = ravu::native::kinds::model_size(model);
  // GtkSectionModel asks for this range, from the size to the largest guint, for positions past
  // the end.
  if (position >= size) {
    *start = size;
    *end = std::numeric_limits<guint>::max();
    return;
  }
  std::tie(*start, *end) = ravu::native::kinds::model_section(model, position);
}
static void ravu_list_model_section_init(GtkSectionModelInterface* iface) {
  iface->get_section = ravu_list_model_section;
}

}  // extern "C"

namespace ravu::native::kinds {
namespace {

ModelData& data(RavuListModel* model) { return *model->data; }

// Corrects positions from the first row that moved; those before it are still right. An insert at
// 3 leaves rows 0 to 2 alone.
void renumber(ModelData& model, std::size_t from) {
  for (auto i = from; i < model.rows.size(); ++i) {
    model.rows[i]->data->position = static_cast<std::uint32_t>(i);
  }
  model.sections_known = false;
}

// The first row of each run of rows with one section value.
void find_section_starts(RavuListModel* model) {
  // Only neighbours are compared, so sections A, A, B, A give the starts 0, 2 and 3, and the last
  // A is a run of its own.
  auto& known = data(model);
  known.section_starts.clear();
  std::string_view last;
  for (std::uint32_t at = 0; at < known.rows.size(); ++at) {
    const auto value = section_value(model, known.rows[at].get());
    // The test for 0 is needed because an empty first section equals the initial value of last and
    // would otherwise start no run.
    if (at == 0 || value != last) known.section_starts.push_back(at);
    last = value;
  }
  known.sections_known = true;
}

gtk::Ref<RavuNativeRow> keyed_row(std::string_view key) {
  auto row = gtk::Ref<RavuNativeRow>::adopt(
      static_cast<RavuNativeRow*>(g_object_new(ravu_native_row_get_type(), nullptr)));
  row->data->key = std::string(key);
  return row;
}

}  // namespace

// Parses the text anew at each call, so callers that need several fields should keep the result.
// Text that does not parse to an object gives an empty object.
json::Object RowData::item() const {
  auto parsed = json::parse_keeping_first(item_text);
  auto* object = parsed ? parsed->if_object() : nullptr;
  return object == nullptr ? json::Object() : std::move(*object);
}

// Gives a null reference when the item is not a JSON object.
gtk::Ref<RavuNativeRow> native_row_new(RavuListModel* model, std::string_view key,
                                       const json::Value& item) {
  const auto* object = item.if_object();
  if (object == nullptr) return nullptr;
  auto row = keyed_row(key);
  set_row_item(model, row.get(), *object);
  return row;
}

// Makes a row without parsing the whole item, which saves work in long lists. Only the first
// character is checked, so broken text passes here and shows up later as an empty object from
// item().
gtk::Ref<RavuNativeRow> native_row_from_text(RavuListModel* model, std::string_view key,
                                             std::string_view item_text) {
  if (!item_text.starts_with('{')) return nullptr;
  auto row = keyed_row(key);
  auto& data = *row->data;
  data.item_text = std::string(item_text);
  const auto& field = model_section_field(model);
  auto section = field ? nodes::member_text(item_text, *field) : std::nullopt;
  // Only a JSON string names a section; a number or an object leaves it empty. Parsing the member
  // removes the quotes and resolves escapes.
  if (section && section->starts_with('"')) {
    auto parsed = json::parse_keeping_first(*section);
    if (parsed && parsed->is_string()) data.section = std::string(parsed->get_string());
  }
  return row;
}

// Replaces the item and the section value, but not the known section runs; model_section_changed
// drops those.
void set_row_item(RavuListModel* model, RavuNativeRow* row, const json::Object& item) {
  auto& data = *row->data;
  data.item_text = json::write(item);
  // The text lives as long as the row, so spare capacity from writing would add up over many rows.
  data.item_text.shrink_to_fit();
  const auto& field = model_section_field(model);
  data.section = field ? std::string(nodes::get_string(item, *field).value_or("")) : std::string();
}

RowData& row_data(RavuNativeRow* row) { return *row->data; }
// The pointer is cast without a check, so it must be a RavuNativeRow.
RowData& row_data(gpointer row) { return *static_cast<RavuNativeRow*>(row)->data; }

gtk::Ref<RavuListModel> list_model_new(std::optional<std::string> section_field) {
  auto model = gtk::Ref<RavuListModel>::adopt(
      static_cast<RavuListModel*>(g_object_new(ravu_list_model_get_type(), nullptr)));
  model->data->section_field = std::move(section_field);
  return model;
}

const std::vector<gtk::Ref<RavuNativeRow>>& model_rows(RavuListModel* model) {
  return data(model).rows;
}

// The pointer is borrowed and null for an unknown key. A caller that removes the row must hold a
// reference to go on using it.
RavuNativeRow* model_find(RavuListModel* model, std::string_view key) {
  auto& by_key = data(model).by_key;
  auto found = by_key.find(std::string(key));
  return found == by_key.end() ? nullptr : found->second;
}

std::uint32_t model_size(RavuListModel* model) {
  return static_cast<std::uint32_t>(data(model).rows.size());
}

const std::optional<std::string>& model_section_field(RavuListModel* model) {
  return data(model).section_field;
}

// The view points into the row and ends with the next change of its section.
std::string_view section_value(RavuListModel* model, RavuNativeRow* row) {
  if (!data(model).section_field) return {};
  return row->data->section;
}

// Returns the run around a position, with the end excluded. The position must be below the size;
// then the starts begin with 0 and an entry before next exists. With starts 0, 2, 3 and five rows,
// position 2 gives 2 to 3 and position 4 gives 3 to 5.
std::pair<std::uint32_t, std::uint32_t> model_section(RavuListModel* model,
                                                      std::uint32_t position) {
  auto& known = data(model);
  if (!known.sections_known) find_section_starts(model);
  const auto& starts = known.section_starts;
  const auto next = std::ranges::upper_bound(starts, position);
  const auto end = next == starts.end() ? static_cast<std::uint32_t>(known.rows.size()) : *next;
  return {*std::prev(next), end};
}

void model_section_changed(RavuListModel* model) { data(model).sections_known = false; }

// Refuses a position past the end and a key already present. The key goes in first, so a duplicate
// is found before the rows change.
bool model_insert(RavuListModel* model, std::uint32_t position, gtk::Ref<RavuNativeRow> row) {
  auto& rows = data(model);
  if (position > rows.rows.size()) return false;
  if (!rows.by_key.emplace(row->data->key, row.get()).second) return false;
  rows.rows.insert(rows.rows.begin() + position, std::move(row));
  renumber(rows, position);
  return true;
}

// Here to is the index after the row was taken out: in A, B, C, D a move from 0 to 2 gives B, C,
// A, D. Both indexes must be in range. The key index needs no change, as the row object stays the
// same.
void model_move(RavuListModel* model, std::uint32_t from, std::uint32_t to) {
  auto& rows = data(model).rows;
  auto row = std::move(rows[from]);
  rows.erase(rows.begin() + from);
  rows.insert(rows.begin() + to, std::move(row));
  renumber(data(model), std::min(from, to));
}

// Takes out count rows and hands them to the caller; the range must lie within the rows. The taken
// rows keep their old positions.
std::vector<gtk::Ref<RavuNativeRow>> model_remove_range(RavuListModel* model, std::uint32_t start,
                                                        std::uint32_t count) {
  auto& rows = data(model);
  auto first = rows.rows.begin() + start;
  std::vector<gtk::Ref<RavuNativeRow>> taken(std::make_move_iterator(first),
                                             std::make_move_iterator(first + count));
  rows.rows.erase(first, first + count);
  // The keys can still be read because taken now owns the rows.
  for (auto& row : taken) rows.by_key.erase(row->data->key);
  renumber(rows, start);
  // The row that moves up into the gap is announced again, so that its header is bound anew.
  if (start < rows.rows.size()) {
    // Removing 2 of 10 rows at 3 is announced as 3 removed and 1 added, which leaves the right
    // total of 8.
    model_announce(model, start, count + 1, 1);
  } else {
    model_announce(model, start, count, 0);
  }
  return taken;
}

// The model is empty before the announcement goes out, as handlers read it at once. The returned
// rows keep their content and can go into model_put_all.
std::vector<gtk::Ref<RavuNativeRow>> model_take_all(RavuListModel* model) {
  auto& rows = data(model);
  auto taken = std::exchange(rows.rows, {});
  rows.by_key.clear();
  rows.sections_known = false;
  model_announce(model, 0, static_cast<std::uint32_t>(taken.size()), 0);
  return taken;
}

// Fills an empty model only. A duplicate key empties the index again and returns false, with the
// rows still out of the model and nothing announced.
bool model_put_all(RavuListModel* model, std::vector<gtk::Ref<RavuNativeRow>> rows) {
  auto& known = data(model);
  if (!known.rows.empty()) return false;
  for (const auto& row : rows) {
    if (!known.by_key.emplace(row->data->key, row.get()).second) {
      known.by_key.clear();
      return false;
    }
  }
  known.rows = std::move(rows);
  renumber(known, 0);
  model_announce(model, 0, 0, static_cast<std::uint32_t>(known.rows.size()));
  return true;
}

// Call it after the change, since GTK reads the new size and rows from within the signal.
void model_announce(RavuListModel* model, std::uint32_t position, std::uint32_t removed,
                    std::uint32_t added) {
  if (removed == 0 && added == 0) return;
  g_list_model_items_changed(G_LIST_MODEL(model), position, removed, added);
}

}  // namespace ravu::native::kinds
