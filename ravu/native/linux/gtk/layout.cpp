/*
 * Wraps two callables in a GObject layout manager, so that a widget's layout can be written as
 * lambdas. GTK calls the class's virtual functions, which forward to the callables stored in the
 * instance through `guarded`. The instance owns both callables from creation until it is
 * finalised.
 */
#include "ravu/native/linux/gtk/layout.hpp"

#include "ravu/native/linux/gtk/callback.hpp"

extern "C" {

struct RavuLambdaLayout {
  GtkLayoutManager parent;
  // GObject allocates the instance as zeroed memory and runs no C++ constructors, so the callables
  // are held by pointer. They stay null until `lambda_layout` fills them in.
  ravu::gtk::Measure* measure;
  ravu::gtk::Allocate* allocate;
  GtkSizeRequestMode mode;
};
struct RavuLambdaLayoutClass {
  GtkLayoutManagerClass parent;
};

G_DEFINE_TYPE(RavuLambdaLayout, ravu_lambda_layout, GTK_TYPE_LAYOUT_MANAGER)

static void ravu_lambda_layout_measure(GtkLayoutManager* manager, GtkWidget* widget,
                                       GtkOrientation orientation, int for_size, int* minimum,
                                       int* natural, int*, int*) {
  auto* self = reinterpret_cast<RavuLambdaLayout*>(manager);
  // If the callable throws, the exception is logged and the sizes keep whatever was written before
  // the throw.
  ravu::gtk::guarded("layout measure",
                     [&] { (*self->measure)(widget, orientation, for_size, minimum, natural); });
}

static void ravu_lambda_layout_allocate(GtkLayoutManager* manager, GtkWidget* widget, int width,
                                        int height, int baseline) {
  auto* self = reinterpret_cast<RavuLambdaLayout*>(manager);
  ravu::gtk::guarded("layout allocate",
                     [&] { (*self->allocate)(widget, width, height, baseline); });
}

static GtkSizeRequestMode ravu_lambda_layout_mode(GtkLayoutManager* manager, GtkWidget*) {
  return reinterpret_cast<RavuLambdaLayout*>(manager)->mode;
}

// Deletes the callables, and with them their captures, before chaining up; the parent's finalize
// must still run to release its own part.
static void ravu_lambda_layout_finalize(GObject* object) {
  auto* self = reinterpret_cast<RavuLambdaLayout*>(object);
  delete self->measure;
  delete self->allocate;
  G_OBJECT_CLASS(ravu_lambda_layout_parent_class)->finalize(object);
}

static void ravu_lambda_layout_class_init(RavuLambdaLayoutClass* type) {
  auto* manager = GTK_LAYOUT_MANAGER_CLASS(type);
  manager->measure = ravu_lambda_layout_measure;
  manager->allocate = ravu_lambda_layout_allocate;
  manager->get_request_mode = ravu_lambda_layout_mode;
  G_OBJECT_CLASS(type)->finalize = ravu_lambda_layout_finalize;
}

static void ravu_lambda_layout_init(RavuLambdaLayout*) {}

}  // extern "C"

namespace ravu::gtk {

// This is the only place that sets the callables, and measure and allocate dereference them
// unchecked, so a manager of this type must be made here and both arguments must be non-empty.
Ref<GtkLayoutManager> lambda_layout(Measure measure, Allocate allocate, GtkSizeRequestMode mode) {
  auto* layout =
      static_cast<RavuLambdaLayout*>(g_object_new(ravu_lambda_layout_get_type(), nullptr));
  layout->measure = std::make_unique<Measure>(std::move(measure)).release();
  layout->allocate = std::make_unique<Allocate>(std::move(allocate)).release();
  layout->mode = mode;
  return Ref<GtkLayoutManager>::adopt(GTK_LAYOUT_MANAGER(layout));
}

std::vector<GtkWidget*> laid_out(GtkWidget* widget) {
  std::vector<GtkWidget*> out;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Children with a surface of their own, such as popovers, are left out as well as hidden ones.
    // The pointers are borrowed.
    if (gtk_widget_should_layout(child)) out.push_back(child);
  }
  return out;
}

}  // namespace ravu::gtk
