#include "ravu/native/linux/gtk/widget_type.hpp"

#include <cstdlib>
#include <map>
#include <utility>

namespace ravu::gtk::detail {
namespace {

// What the class and instance functions of one registered type need.
struct TypeInfo {
  std::size_t offset = 0, flag_offset = 0;
  void (*construct)(void*) = nullptr;
  void (*destroy)(void*) = nullptr;
  void (*class_init)(GtkWidgetClass*) = nullptr;
  GObjectClass* parent_class = nullptr;
};

std::map<GType, TypeInfo>& types() {
  static std::map<GType, TypeInfo> registered;
  return registered;
}

TypeInfo& info_of(GType type) {
  // The type of ours among the instance's type and its ancestors.
  for (auto t = type; t != 0; t = g_type_parent(t)) {
    if (auto found = types().find(t); found != types().end()) return found->second;
  }
  std::abort();
}

// Beside the state, a flag says whether it is constructed, so that dispose, which GObject may run
// more than once, destroys it once.
bool& constructed(GTypeInstance* instance, const TypeInfo& info) {
  return *reinterpret_cast<bool*>(reinterpret_cast<char*>(instance) + info.flag_offset);
}

void instance_init(GTypeInstance* instance, gpointer type_class) {
  auto& info = info_of(G_TYPE_FROM_CLASS(type_class));
  info.construct(reinterpret_cast<char*>(instance) + info.offset);
  constructed(instance, info) = true;
}

void dispose(GObject* object) {
  auto& info = info_of(G_OBJECT_TYPE(object));
  auto* instance = reinterpret_cast<GTypeInstance*>(object);
  if (std::exchange(constructed(instance, info), false)) {
    info.destroy(reinterpret_cast<char*>(object) + info.offset);
  }
  info.parent_class->dispose(object);
}

void class_init(gpointer type_class, gpointer) {
  auto& info = info_of(G_TYPE_FROM_CLASS(type_class));
  info.parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(type_class));
  G_OBJECT_CLASS(type_class)->dispose = dispose;
  if (info.class_init != nullptr) info.class_init(GTK_WIDGET_CLASS(type_class));
}

}  // namespace

GType register_widget_type(const char* name, GType parent, std::size_t state_size,
                           std::size_t state_align, void (*construct)(void*),
                           void (*destroy)(void*), void (*class_init_hook)(GtkWidgetClass*),
                           std::size_t* offset) {
  GTypeQuery parent_query;
  g_type_query(parent, &parent_query);
  constexpr std::size_t slot = alignof(std::max_align_t);
  auto align = std::max(state_align, slot);
  // The parent's instance, then one aligned slot for the construction flag, then the state.
  std::size_t flag_at = (parent_query.instance_size + slot - 1) / slot * slot;
  std::size_t state_at = (flag_at + slot + align - 1) / align * align;
  *offset = state_at;
  GTypeInfo type_info{};
  type_info.class_size = static_cast<guint16>(parent_query.class_size);
  type_info.class_init = class_init;
  type_info.instance_size = static_cast<guint16>(state_at + state_size);
  type_info.instance_init = instance_init;
  auto type = g_type_register_static(parent, name, &type_info, GTypeFlags{});
  types()[type] = TypeInfo{state_at, flag_at, construct, destroy, class_init_hook};
  return type;
}

void* state_address(GtkWidget* widget, std::size_t offset) {
  return reinterpret_cast<char*>(widget) + offset;
}

}  // namespace ravu::gtk::detail
