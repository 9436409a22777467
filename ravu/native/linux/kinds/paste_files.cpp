/*
 * Turns a paste of files, or of an image with no text beside it, into a "paste-files" event that
 * carries a JSON array of paths. The "paste-clipboard" handler stops the widget's own paste and
 * starts an asynchronous clipboard read; the read's callback builds the array and emits the event.
 * A heap-allocated PendingPaste passes from the handler to the callback, which owns and frees it.
 * The act at the end emits the same event from paths it is given, without touching the clipboard.
 */
#include "ravu/native/linux/kinds/paste_files.hpp"

#include <format>
#include <memory>

#include <glib/gstdio.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::EventRecord;

// Object data that is non-null on the widget only while plain_paste emits the signal again.
constexpr const char* kPasteText = "ravu-paste-text";

// One clipboard read under way: the widget it was asked from and the node to tell.
struct PendingPaste {
  // The reference keeps the widget valid until the read ends, even if it leaves its window
  // meanwhile; in_window then tells the callbacks to drop the paste.
  gtk::Ref<GtkWidget> widget;
  EventRecord record;
};

void warn(const std::string& message) {
  g_log(nullptr, G_LOG_LEVEL_WARNING, "%s", message.c_str());
}

bool in_window(GtkWidget* widget) { return gtk_widget_get_root(widget) != nullptr; }

bool has_text(GdkContentFormats* formats) {
  return gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
}
bool has_files(GdkContentFormats* formats) {
  return gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST);
}
// An image offered together with text counts as text and is left to the widget's own paste.
bool has_image_only(GdkContentFormats* formats) {
  return gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE) && !has_text(formats);
}

// Pastes whatever else the clipboard holds, as a plain paste.
void plain_paste(GtkWidget* widget) {
  // The emission runs its handlers before it returns, so the flag covers exactly this one. Without
  // it, paste would find the same files and start another read, again and again.
  g_object_set_data(G_OBJECT(widget), kPasteText, GINT_TO_POINTER(1));
  g_signal_emit_by_name(widget, "paste-clipboard");
  g_object_set_data(G_OBJECT(widget), kPasteText, nullptr);
}

void files_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership is taken first, so every return below frees the record.
  std::unique_ptr<PendingPaste> pending(static_cast<PendingPaste*>(data));
  gtk::ErrorPtr error;
  // The value still belongs to the clipboard and is not freed here.
  const GValue* value =
      gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, gtk::out(error));
  if (value == nullptr) {
    warn(std::format("[ravu] text-field could not read the pasted files: {}",
                     gtk::message_of(error)));
    return;
  }
  auto* widget = pending->widget.get();
  if (!in_window(widget)) return;
  std::vector<std::string> paths;
  for (auto* item = static_cast<GSList*>(g_value_get_boxed(value)); item != nullptr;
       item = item->next) {
    // A file without a local path yields null and is left out: three files of which one is remote
    // give an event with two paths.
    g_autofree char* path = g_file_get_path(G_FILE(item->data));
    if (path != nullptr) paths.emplace_back(path);
  }
  auto array = paths_json(paths);
  if (!array) {
    warn("[ravu] text-field could not encode the pasted files");
    return;
  }
  // With no local path at all, the widget pastes whatever text the clipboard offers.
  if (paths.empty()) {
    plain_paste(widget);
    return;
  }
  nodes::emit(pending->record, "paste-files", *array);
}

void image_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingPaste> pending(static_cast<PendingPaste*>(data));
  auto failed = [](std::string_view why) {
    warn(std::format("[ravu] text-field could not keep the pasted image: {}", why));
  };
  gtk::ErrorPtr error;
  auto texture = gtk::Ref<GdkTexture>::adopt(
      gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, gtk::out(error)));
  if (!texture) {
    failed(error ? gtk::message_of(error) : "");
    return;
  }
  // Tested before the folder is made, so a field that is gone leaves no temporary file behind.
  if (!in_window(pending->widget.get())) return;
  gtk::ErrorPtr made;
  // GLib replaces the six X characters to get a new folder, so the fixed file name below cannot
  // clash with an earlier paste.
  g_autofree char* folder = g_dir_make_tmp("ravu-paste-XXXXXX", gtk::out(made));
  if (folder == nullptr) {
    failed(gtk::message_of(made));
    return;
  }
  g_autofree char* path = g_build_filename(folder, "pasted-image.png", nullptr);
  if (!gdk_texture_save_to_png(texture.get(), path)) {
    // The file goes first, because g_rmdir removes only an empty folder.
    g_remove(path);
    g_rmdir(folder);
    failed("the picture could not be written");
    return;
  }
  std::string one(path);
  auto array = paths_json(std::span(&one, 1));
  if (!array) {
    warn("[ravu] text-field could not encode the pasted image's path");
    return;
  }
  nodes::emit(pending->record, "paste-files", *array);
}

void paste(nodes::Node& node, GtkWidget* widget) {
  if (g_object_get_data(G_OBJECT(widget), kPasteText) != nullptr) return;
  auto* clipboard = gtk_widget_get_clipboard(widget);
  auto* formats = gdk_clipboard_get_formats(clipboard);
  bool files = has_files(formats);
  if (!files && !has_image_only(formats)) return;
  // This must happen during the emission: by the time the read ends, the widget's default handler
  // would already have run.
  g_signal_stop_emission_by_name(widget, "paste-clipboard");
  auto* pending = new PendingPaste{gtk::Ref<GtkWidget>::share(widget), EventRecord::of(node)};
  if (files) {
    gdk_clipboard_read_value_async(clipboard, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                                   files_read, pending);
  } else {
    gdk_clipboard_read_texture_async(clipboard, nullptr, image_read, pending);
  }
}

// The context menu opened: its Paste entry works for files and images too.
void enable_menu_paste(GtkWidget* widget, GtkEventControllerFocus* focus) {
  // Goes on only when the focus is in a descendant of the widget, as it is while its context menu
  // is open.
  if (!gtk_event_controller_focus_contains_focus(focus) ||
      gtk_event_controller_focus_is_focus(focus))
    return;
  auto* formats = gdk_clipboard_get_formats(gtk_widget_get_clipboard(widget));
  if (has_files(formats) || has_image_only(formats))
    gtk_widget_action_set_enabled(widget, "clipboard.paste", true);
}

}  // namespace

std::optional<std::string> paths_json(std::span<const std::string> paths) {
  std::string out = "[";
  for (const auto& path : paths) {
    // Linux file names are plain bytes, while JSON needs Unicode; one bad path refuses the whole
    // array.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
      return std::nullopt;
    // Only the opening bracket is there before the first path, so "/a" and "/b" give ["/a","/b"]
    // and no paths give [].
    if (out.size() > 1) out += ',';
    out += nodes::quoted_json(path);
  }
  return out + "]";
}

void paste_files_attach(nodes::Node& node, GtkWidget* paste_widget,
                        std::vector<gtk::Connection>& signals) {
  if (!nodes::emits(node, "paste-files")) return;
  // The handler refers to the node directly, so the connections in `signals` must end before the
  // node does.
  signals.push_back(
      gtk::Connection::connect(paste_widget, "paste-clipboard",
                               [&node, paste_widget](GtkWidget*) { paste(node, paste_widget); }));
  auto* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(paste_widget, focus);
  signals.push_back(gtk::Connection::connect(
      focus, "notify::is-focus", [paste_widget](GtkEventControllerFocus* controller, GParamSpec*) {
        enable_menu_paste(paste_widget, controller);
      }));
}

std::optional<std::string> paste_files_act(nodes::Node& node, const nodes::json::Object& args,
                                           bool& handled) {
  if (!nodes::emits(node, "paste-files")) return std::nullopt;
  // Set before the arguments are checked, so that bad ones are answered with the refusal text and
  // not passed over as an unknown act.
  handled = true;
  constexpr const char* kRefused = "paste-files requires non-empty paths";
  const auto* value = nodes::member(args, "paths");
  if (value == nullptr || !value->is_array() || value->as_array().empty()) return kRefused;
  std::vector<std::string> paths;
  for (const auto& item : value->as_array()) {
    if (!item.is_string() || item.as_string().empty()) return kRefused;
    paths.emplace_back(std::string_view(item.as_string()));
  }
  auto array = paths_json(paths);
  if (!array) return kRefused;
  nodes::emit(EventRecord::of(node), "paste-files", *array);
  return std::nullopt;
}

}  // namespace ravu::native::kinds
