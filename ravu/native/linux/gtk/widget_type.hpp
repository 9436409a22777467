#pragma once

#include <new>
#include <string>

#include <gtk/gtk.h>

// Widget types whose instances carry a C++ struct. Main thread only.
namespace ravu::gtk {

// Registers, once, a widget type named `name` derived from `parent`, whose instances each hold a
// `State` built by its default constructor when the widget is made and destroyed when it is
// disposed (so before the widget's memory goes, and while its children still exist).
// `class_init` may override virtual functions of the class; it runs once.
template <class State>
GType widget_type(const char* name, GType parent, void (*class_init)(GtkWidgetClass*) = nullptr);

// The state of a widget of such a type.
template <class State>
State& state_of(GtkWidget* widget);

namespace detail {

// Registers the type; the instance's state sits at `offset` bytes from its start.
GType register_widget_type(const char* name, GType parent, std::size_t state_size,
                           std::size_t state_align, void (*construct)(void*),
                           void (*destroy)(void*), void (*class_init)(GtkWidgetClass*),
                           std::size_t* offset);
void* state_address(GtkWidget* widget, std::size_t offset);

template <class State>
struct TypeRecord {
  static inline GType type = 0;
  static inline std::size_t offset = 0;
};

}  // namespace detail

template <class State>
GType widget_type(const char* name, GType parent, void (*class_init)(GtkWidgetClass*)) {
  using Record = detail::TypeRecord<State>;
  if (Record::type == 0) {
    Record::type = detail::register_widget_type(
        name, parent, sizeof(State), alignof(State), [](void* at) { new (at) State(); },
        [](void* at) { static_cast<State*>(at)->~State(); }, class_init, &Record::offset);
  }
  return Record::type;
}

template <class State>
State& state_of(GtkWidget* widget) {
  return *static_cast<State*>(detail::state_address(widget, detail::TypeRecord<State>::offset));
}

}  // namespace ravu::gtk
