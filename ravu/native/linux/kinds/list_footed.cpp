/*
 * Joins a scrollable view, an optional header above it and an optional footer below it into one
 * widget that scrolls as a single page. The adjustment received from outside spans all the parts,
 * while the view scrolls on a private adjustment that covers its rows. Two signal handlers
 * translate between them, the outer offset being the header height plus the rows' offset, and
 * allocation settles both and places the children. The busy flag marks writes made here, so one
 * handler does not answer the other. A widget must come from footed_new, because measuring and
 * allocating need its view.
 */
#include "ravu/native/linux/kinds/list_footed.hpp"

#include <algorithm>
#include <cmath>

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"

namespace {

// Starts at 1 because GObject reserves property id 0.
enum { kPropHadjustment = 1, kPropVadjustment, kPropHscrollPolicy, kPropVscrollPolicy };

struct FootedData {
  // vadjustment is the outer one and may be null; rows_adjustment is the view's own and exists
  // from init until dispose.
  ravu::gtk::Ref<GtkAdjustment> hadjustment, vadjustment, rows_adjustment;
  GtkScrollablePolicy hscroll_policy = GTK_SCROLL_MINIMUM, vscroll_policy = GTK_SCROLL_MINIMUM;
  GtkWidget* view = nullptr;
  GtkWidget* header = nullptr;
  GtkWidget* footer = nullptr;
  // The height from the last allocation, 0 while the header is hidden; the scroll handlers use it
  // between allocations.
  int header_height = 0;
  // True while this code writes an adjustment or allocates; both scroll handlers then return at
  // once.
  bool busy = false;
  int bottom_inset = 0;
  ravu::gtk::Connection rows_moved, rows_changed, outer_scrolled;
};

}  // namespace

extern "C" {

// GObject allocates this as plain memory and runs no C++ constructors, so the C++ state sits
// behind a pointer that init creates and finalize deletes. The parent must stay the first member
// for the casts to hold.
struct RavuFooted {
  GtkWidget parent;
  FootedData* data;
};
struct RavuFootedClass {
  GtkWidgetClass parent;
};

G_DEFINE_TYPE_WITH_CODE(RavuFooted, ravu_footed, GTK_TYPE_WIDGET,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

}  // extern "C"

namespace ravu::native::kinds {
namespace {

// The cast is unchecked, so the widget must be a footed one that is not yet finalized.
FootedData& data_of(GtkWidget* widget) { return *reinterpret_cast<RavuFooted*>(widget)->data; }

// A null base means the identity transform. The caller owns the result, and gtk_widget_allocate
// takes it over.
GskTransform* shifted(double y) {
  auto point = GRAPHENE_POINT_INIT(0, static_cast<float>(y));
  return gsk_transform_translate(nullptr, &point);
}

bool shown(GtkWidget* widget) { return widget != nullptr && gtk_widget_get_visible(widget); }

int natural_height(GtkWidget* widget, int width) {
  int natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
  return natural;
}

// Carries a scroll of the whole page to the rows. With a 100 px header, an outer value of 250 puts
// the rows at 150, and 30 leaves them at 0.
void on_outer_scrolled(GtkWidget* widget) {
  auto& self = data_of(widget);
  if (self.busy || !self.vadjustment) return;
  auto* rows = self.rows_adjustment.get();
  // Held at 0 or more because std::clamp needs its upper bound not to be below its lower one.
  double range = std::max(gtk_adjustment_get_upper(rows) - gtk_adjustment_get_page_size(rows), 0.0);
  double inner =
      std::clamp(gtk_adjustment_get_value(self.vadjustment.get()) - self.header_height, 0.0, range);
  self.busy = true;
  gtk_adjustment_set_value(rows, inner);
  self.busy = false;
  // Needed even when the rows' value stays the same, since the header, view and footer still have
  // to move.
  gtk_widget_queue_allocate(widget);
}

// Carries a move that the view made itself, such as scrolling to a row, to the outer adjustment.
void on_rows_moved(GtkWidget* widget) {
  auto& self = data_of(widget);
  if (self.busy || !self.vadjustment) return;
  double inner = gtk_adjustment_get_value(self.rows_adjustment.get());
  double outer = gtk_adjustment_get_value(self.vadjustment.get());
  // With the rows at 0 and the header still partly in sight, the outer value already fits; writing
  // it would push the header out of view. From further down, rows at 0 bring the outer value back
  // to the header height.
  if (inner > 0 || outer > self.header_height) {
    self.busy = true;
    gtk_adjustment_set_value(self.vadjustment.get(), self.header_height + inner);
    self.busy = false;
  }
  gtk_widget_queue_allocate(widget);
}

void set_vadjustment(GtkWidget* widget, GtkAdjustment* adjustment) {
  auto& self = data_of(widget);
  // The old adjustment must stop calling this widget before it is replaced; the new one may be
  // null.
  self.outer_scrolled.disconnect();
  self.vadjustment = gtk::Ref<GtkAdjustment>::share(adjustment);
  if (adjustment != nullptr) {
    self.outer_scrolled = gtk::Connection::connect(
        adjustment, "value-changed", [widget](GtkAdjustment*) { on_outer_scrolled(widget); });
  }
  gtk_widget_queue_allocate(widget);
}

void footed_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural, int* minimum_baseline, int* natural_baseline) {
  auto& self = data_of(widget);
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // Heights add up because the parts are stacked, while the width is that of the widest part.
  for (auto* child : {self.view, self.header, self.footer}) {
    if (child != self.view && !shown(child)) continue;
    int child_min = 0, child_nat = 0;
    gtk_widget_measure(child, orientation, for_size, &child_min, &child_nat, nullptr, nullptr);
    if (orientation == GTK_ORIENTATION_VERTICAL) {
      *minimum += child_min;
      *natural += child_nat;
    } else {
      *minimum = std::max(*minimum, child_min);
      *natural = std::max(*natural, child_nat);
    }
  }
  if (orientation == GTK_ORIENTATION_VERTICAL) *natural += self.bottom_inset;
}

// Takes height 600, header 100, rows 1000 and footer 50 as an example: range is 400, total 1150
// and the largest outer value 550.
void footed_allocate(GtkWidget* widget, int width, int height, int) {
  auto& self = data_of(widget);
  self.busy = true;
  GtkAllocation whole{0, 0, width, height};
  // Must come first: the view updates its adjustment while being allocated, and the lines below
  // read it.
  gtk_widget_size_allocate(self.view, &whole, -1);
  auto* rows = self.rows_adjustment.get();
  double upper = gtk_adjustment_get_upper(rows);
  // Rows that fit are measured instead, so the footer follows the last row: 200 px of rows in a
  // height of 600 give 200.
  double content = upper > height ? upper : std::min(natural_height(self.view, width), height);
  double range = std::max(upper - height, 0.0);
  int header = shown(self.header) ? natural_height(self.header, width) : 0;
  int footer = shown(self.footer) ? natural_height(self.footer, width) : 0;
  self.header_height = header;
  // Never less than the height, which keeps the clamp below valid and leaves a short page with
  // nothing to scroll.
  double total = std::max<double>(header + content + footer + self.bottom_inset, height);
  double value = self.vadjustment ? gtk_adjustment_get_value(self.vadjustment.get()) : 0;
  // Within this span the rows' adjustment decides, as the view may have corrected its value during
  // allocation. Outside it the rows rest at an end and cannot express how much header or footer
  // shows, so the outer value stands.
  if (value >= header && value <= header + range) {
    value = gtk_adjustment_get_value(rows) + header;
  }
  value = std::clamp(value, 0.0, total - height);
  if (self.vadjustment) {
    gtk_adjustment_configure(self.vadjustment.get(), value, 0, total,
                             gtk_adjustment_get_step_increment(rows), 0.9 * height, height);
  }
  double inner = std::clamp(value - header, 0.0, range);
  // How far the view is moved from the top. In the example, value 30 gives 70 below the header,
  // 300 gives 0 with the rows scrolling inside, and 550 gives -50, which makes room for the
  // footer.
  double shift = header + inner - value;
  if (shift != 0 || gtk_adjustment_get_value(rows) != inner) {
    gtk_adjustment_set_value(rows, inner);
    gtk_widget_allocate(self.view, width, height, -1, shifted(shift));
  }
  if (header != 0) {
    gtk_widget_allocate(self.header, width, header, -1, shifted(std::round(-value)));
  }
  if (footer != 0) {
    gtk_widget_allocate(self.footer, width, footer, -1,
                        shifted(std::round(header + content - value)));
  }
  self.busy = false;
}

// Replaces the child in a slot of this widget's data, taking the new one out of its present
// parent; null just empties the slot.
void set_child(GtkWidget* widget, GtkWidget*& slot, GtkWidget* child, bool before_view) {
  auto& self = data_of(widget);
  if (slot == child) return;
  if (slot != nullptr) gtk_widget_unparent(slot);
  slot = child;
  if (child != nullptr) {
    auto* parent = gtk_widget_get_parent(child);
    if (parent != nullptr) {
      // Leaving the old parent drops that parent's reference, which could be the last, so one is
      // held across the move.
      g_object_ref(child);
      // A box has to remove its child through its own call.
      if (GTK_IS_BOX(parent)) {
        gtk_box_remove(GTK_BOX(parent), child);
      } else {
        gtk_widget_unparent(child);
      }
      // A null sibling appends, so the header comes before the view and the footer after it in
      // child order.
      gtk_widget_insert_before(child, widget, before_view ? self.view : nullptr);
      g_object_unref(child);
    } else {
      gtk_widget_insert_before(child, widget, before_view ? self.view : nullptr);
    }
  }
  gtk_widget_queue_resize(widget);
}

}  // namespace
}  // namespace ravu::native::kinds

extern "C" {

static void ravu_footed_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto& self = *reinterpret_cast<RavuFooted*>(object)->data;
  switch (id) {
    case kPropHadjustment: g_value_set_object(value, self.hadjustment.get()); break;
    case kPropVadjustment: g_value_set_object(value, self.vadjustment.get()); break;
    case kPropHscrollPolicy: g_value_set_enum(value, self.hscroll_policy); break;
    case kPropVscrollPolicy: g_value_set_enum(value, self.vscroll_policy); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void ravu_footed_set_property(GObject* object, guint id, const GValue* value,
                                     GParamSpec* spec) {
  auto* widget = GTK_WIDGET(object);
  auto& self = *reinterpret_cast<RavuFooted*>(object)->data;
  ravu::gtk::guarded("footed property", [&] {
    switch (id) {
      case kPropHadjustment: {
        auto* adjustment = GTK_ADJUSTMENT(g_value_get_object(value));
        self.hadjustment = ravu::gtk::Ref<GtkAdjustment>::share(adjustment);
        // This is a construct property, so it is first set before footed_new has stored a view.
        if (self.view != nullptr) {
          gtk_scrollable_set_hadjustment(GTK_SCROLLABLE(self.view), adjustment);
        }
        break;
      }
      case kPropVadjustment:
        ravu::native::kinds::set_vadjustment(widget, GTK_ADJUSTMENT(g_value_get_object(value)));
        break;
      case kPropHscrollPolicy:
        self.hscroll_policy = static_cast<GtkScrollablePolicy>(g_value_get_enum(value));
        break;
      case kPropVscrollPolicy:
        self.vscroll_policy = static_cast<GtkScrollablePolicy>(g_value_get_enum(value));
        break;
      default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
  });
}

// Dispose may run more than once, so each step leaves its field empty. The handlers go first, as
// they hold a bare pointer to the widget.
static void ravu_footed_dispose(GObject* object) {
  auto& self = *reinterpret_cast<RavuFooted*>(object)->data;
  self.rows_moved.disconnect();
  self.rows_changed.disconnect();
  self.outer_scrolled.disconnect();
  for (auto** child : {&self.header, &self.view, &self.footer}) {
    if (*child != nullptr) gtk_widget_unparent(std::exchange(*child, nullptr));
  }
  self.hadjustment.reset();
  self.vadjustment.reset();
  self.rows_adjustment.reset();
  G_OBJECT_CLASS(ravu_footed_parent_class)->dispose(object);
}

static void ravu_footed_finalize(GObject* object) {
  delete reinterpret_cast<RavuFooted*>(object)->data;
  G_OBJECT_CLASS(ravu_footed_parent_class)->finalize(object);
}

static void ravu_footed_measure(GtkWidget* widget, GtkOrientation orientation, int for_size,
                                int* minimum, int* natural, int* minimum_baseline,
                                int* natural_baseline) {
  ravu::gtk::guarded("footed measure", [&] {
    ravu::native::kinds::footed_measure(widget, orientation, for_size, minimum, natural,
                                        minimum_baseline, natural_baseline);
  });
}

static void ravu_footed_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  ravu::gtk::guarded("footed allocate", [&] {
    ravu::native::kinds::footed_allocate(widget, width, height, baseline);
  });
}

static void ravu_footed_class_init(RavuFootedClass* type) {
  auto* object = G_OBJECT_CLASS(type);
  object->get_property = ravu_footed_get_property;
  object->set_property = ravu_footed_set_property;
  object->dispose = ravu_footed_dispose;
  object->finalize = ravu_footed_finalize;
  auto* widget = GTK_WIDGET_CLASS(type);
  widget->measure = ravu_footed_measure;
  widget->size_allocate = ravu_footed_size_allocate;
  g_object_class_override_property(object, kPropHadjustment, "hadjustment");
  g_object_class_override_property(object, kPropVadjustment, "vadjustment");
  g_object_class_override_property(object, kPropHscrollPolicy, "hscroll-policy");
  g_object_class_override_property(object, kPropVscrollPolicy, "vscroll-policy");
  gtk_widget_class_set_css_name(widget, "ravu-footed");
}

static void ravu_footed_init(RavuFooted* self) {
  self->data = new FootedData();
  self->data->rows_adjustment =
      ravu::gtk::Ref<GtkAdjustment>::share(gtk_adjustment_new(0, 0, 0, 0, 0, 0));
  // Children are placed partly outside the widget while scrolling, the header at minus the outer
  // value, and must be clipped there.
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

}  // extern "C"

namespace ravu::native::kinds {

// The view must be a GtkScrollable without a parent; the new widget becomes its parent.
GtkWidget* footed_new(GtkWidget* view) {
  auto* widget = GTK_WIDGET(g_object_new(ravu_footed_get_type(), nullptr));
  auto& self = data_of(widget);
  self.view = view;
  gtk_widget_set_parent(view, widget);
  gtk_scrollable_set_vadjustment(GTK_SCROLLABLE(view), self.rows_adjustment.get());
  self.rows_moved = gtk::Connection::connect(self.rows_adjustment.get(), "value-changed",
                                             [widget](GtkAdjustment*) { on_rows_moved(widget); });
  // A change in the rows' extent alters the total and the footer's place, which allocation works
  // out.
  self.rows_changed =
      gtk::Connection::connect(self.rows_adjustment.get(), "changed",
                               [widget](GtkAdjustment*) { gtk_widget_queue_allocate(widget); });
  return widget;
}

bool is_footed(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, ravu_footed_get_type());
}

void footed_set_header(GtkWidget* footed, GtkWidget* header) {
  set_child(footed, data_of(footed).header, header, true);
}

void footed_set_footer(GtkWidget* footed, GtkWidget* footer) {
  set_child(footed, data_of(footed).footer, footer, false);
}

void footed_set_inset(GtkWidget* footed, int pixels) {
  auto& self = data_of(footed);
  if (self.bottom_inset == pixels) return;
  self.bottom_inset = pixels;
  gtk_widget_queue_resize(footed);
}

// GTK limits the value to the upper bound less the page size, so an upper of 1150 with a page of
// 600 ends at 550. Without an outer adjustment nothing happens.
void footed_scroll_to(GtkWidget* footed, bool end) {
  auto& self = data_of(footed);
  if (!self.vadjustment) return;
  auto* adjustment = self.vadjustment.get();
  gtk_adjustment_set_value(adjustment, end ? gtk_adjustment_get_upper(adjustment) : 0);
}

}  // namespace ravu::native::kinds
