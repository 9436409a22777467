// The bare window that the benchmark measures the program against: an application window of the
// platform's toolkit with one label and nothing else.

#include <adwaita.h>

namespace {

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = adw_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "Bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window),
                                     gtk_label_new("A bare window"));
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  AdwApplication* application =
      adw_application_new("com.zarno.BenchBareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
