/*
 * Checks what happens when files, a picture or text are pasted into a one-line and a multi-line
 * text field. Small helpers build clipboard contents, show_fields creates the two fields, and
 * paste_into puts content on the clipboard and presses ctrl+v. Pasting finishes later in the main
 * loop, so the tests wait for an event or for text before they check anything. Files and pictures
 * should come out as a "paste-files" event with paths, and the rest should go in as plain text.
 */
#include "ravu/native/linux/kinds/paste_files.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The paths of the last "paste-files" event.
std::vector<std::string> pasted(WindowDriver& driver) {
  // Without an event, or with a value that is no array, the result is empty. Items that are not
  // strings are skipped, so they show up as a list that is too short. events is kept in a local
  // because value points into it.
  std::vector<std::string> out;
  auto events = driver.events("paste-files");
  if (events.empty()) return out;
  const auto* value = nodes::member(events.back(), "value");
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& item : value->as_array()) {
    if (item.is_string()) out.emplace_back(std::string_view(item.as_string()));
  }
  return out;
}

gtk::Ref<GdkContentProvider> files(std::initializer_list<const char*> uris) {
  GSList* list = nullptr;
  for (const char* uri : uris) list = g_slist_append(list, g_file_new_for_uri(uri));
  // The file list is a boxed type, so the provider takes its own copy and the list and its files
  // can be freed here. Appending keeps the order of uris, which the order test depends on.
  auto provider =
      gtk::Ref<GdkContentProvider>::adopt(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list));
  g_slist_free_full(list, g_object_unref);
  return provider;
}

gtk::Ref<GdkContentProvider> image() {
  // 4 by 4 pixels at 4 bytes each make 64 bytes, and a row takes 4 * 4 = 16, the stride passed
  // below. g_bytes_new copies the pixels, so the vector may go away on return.
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gdk_memory_texture_new(4, 4, GDK_MEMORY_R8G8B8A8, bytes, 16));
  g_bytes_unref(bytes);
  return gtk::Ref<GdkContentProvider>::adopt(
      gdk_content_provider_new_typed(GDK_TYPE_TEXTURE, texture.get()));
}

gtk::Ref<GdkContentProvider> text(const char* value) {
  return gtk::Ref<GdkContentProvider>::adopt(gdk_content_provider_new_typed(G_TYPE_STRING, value));
}

gtk::Ref<GdkContentProvider> both(gtk::Ref<GdkContentProvider> a, gtk::Ref<GdkContentProvider> b) {
  // The union takes over the references to its parts, hence release and not get. The array itself
  // stays with the caller and can live on the stack.
  GdkContentProvider* parts[] = {a.release(), b.release()};
  return gtk::Ref<GdkContentProvider>::adopt(gdk_content_provider_new_union(parts, 2));
}

// A one-line field and a multi-line one that listen to "paste-files".
void show_fields(WindowDriver& driver) {
  driver.apply(ops_of(
      {kRootOp, create_op(1, 0, "column", "{}"),
       create_op(2, 1, "text-field", "{}", R"("id":"line","events":["change","paste-files"])"),
       create_op(3, 1, "text-field", R"({"multiline":true})",
                 R"("id":"lines","events":["change","paste-files"])", 1)}));
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
  ASSERT_TRUE(driver.wait_shown());
}

void paste_into(WindowDriver& driver, std::string_view ref, GdkContentProvider* content) {
  auto* field = driver.find(ref)->inner.get();
  // The clipboard holds its own reference to the content, so callers may pass a temporary. The
  // focus must be on the field before the keys are sent, since ctrl+v goes to the focused widget.
  gdk_clipboard_set_content(gtk_widget_get_clipboard(field), content);
  gtk_widget_grab_focus(field);
  ASSERT_TRUE(driver.press_keys("ctrl+v"));
}

TEST(PasteFiles, PastedFilesGoOutAsTheirPathsInClipboardOrder) {
  run_application([] {
    WindowDriver driver;
    show_fields(driver);
    for (const char* ref : {"line", "lines"}) {
      // Without this the wait below would end at once on the event left by the first field.
      driver.clear_events();
      paste_into(driver, ref, files({"file:///tmp/b.pdf", "file:///tmp/a%20b.txt"}).get());
      ASSERT_TRUE(driver.wait_for([&] { return !driver.events("paste-files").empty(); })) << ref;
      // b.pdf stays ahead of the other file, so the paths are not sorted, and %20 has become a
      // space.
      EXPECT_EQ(pasted(driver), (std::vector<std::string>{"/tmp/b.pdf", "/tmp/a b.txt"}));
      // The paths must not land in the field as text as well.
      EXPECT_TRUE(driver.events("change").empty());
    }
  });
}

TEST(PasteFiles, APastedImageIsWrittenToAFreshPngAndTextWithItPastesAsText) {
  run_application([] {
    WindowDriver driver;
    show_fields(driver);
    paste_into(driver, "line", image().get());
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("paste-files").empty(); }));
    auto paths = pasted(driver);
    ASSERT_EQ(paths.size(), 1u);
    std::filesystem::path picture(paths[0]);
    EXPECT_EQ(picture.filename(), "pasted-image.png");
    EXPECT_TRUE(picture.parent_path().filename().string().starts_with("ravu-paste-"));
    // Loading the file again proves that it is a complete picture, and the width of 4 that it is
    // the one pasted.
    auto read =
        gtk::Ref<GdkTexture>::adopt(gdk_texture_new_from_filename(paths[0].c_str(), nullptr));
    ASSERT_TRUE(read);
    EXPECT_EQ(gdk_texture_get_width(read.get()), 4);
    std::filesystem::remove_all(picture.parent_path());

    driver.clear_events();
    // The picture comes first in the union, yet the text wins. The field is still empty after the
    // picture paste, so its text must be exactly "caption".
    paste_into(driver, "line", both(image(), text("caption")).get());
    auto* entry = driver.find("line")->inner.get();
    ASSERT_TRUE(driver.wait_for(
        [&] { return std::string_view(gtk_editable_get_text(GTK_EDITABLE(entry))) == "caption"; }));
    EXPECT_TRUE(driver.events("paste-files").empty());
  });
}

TEST(PasteFiles, FilesWithoutALocalPathFallBackToAPlainPaste) {
  run_application([] {
    WindowDriver driver;
    show_fields(driver);
    // An sftp address has no local path to report, so the field leaves the paste to the toolkit.
    paste_into(driver, "lines",
               both(files({"sftp://host.invalid/report.pdf"}), text("report")).get());
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(driver.find("lines")->inner.get()));
    // The text view takes the files' addresses as the text they offer.
    EXPECT_TRUE(driver.wait_for([&] { return gtk_text_buffer_get_char_count(buffer) > 0; }));
    EXPECT_TRUE(driver.events("paste-files").empty());
    paste_into(driver, "line",
               both(files({"sftp://host.invalid/report.pdf"}), text("notes")).get());
    auto* entry = driver.find("line")->inner.get();
    EXPECT_TRUE(driver.wait_for(
        [&] { return std::string_view(gtk_editable_get_text(GTK_EDITABLE(entry))) == "notes"; }));
    // The text has arrived by now, so the paste is over and an event would have been seen.
    EXPECT_TRUE(driver.events("paste-files").empty());
  });
}

// The first widget under `widget` (itself included) that the test accepts, depth first.
GtkWidget* find_under(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted) {
  if (wanted(widget)) return widget;
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = find_under(child, wanted)) return found;
  }
  return nullptr;
}

// The "Paste" entry of a context menu shown under `field`, or null.
GtkWidget* menu_paste_entry(GtkWidget* field) {
  // A popover can exist without being on screen, so it has to be mapped to count as the open menu.
  auto* menu = find_under(field, [](GtkWidget* widget) {
    return GTK_IS_POPOVER_MENU(widget) && gtk_widget_get_mapped(widget);
  });
  if (menu == nullptr) return nullptr;
  return find_under(menu, [](GtkWidget* widget) {
    // Asking g_object_get for a property that the class lacks logs a warning, so the class is
    // checked first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "text") == nullptr) return false;
    g_autofree char* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    // A part match lets the label hold more than the word, such as a mnemonic underscore. The word
    // is English, so the toolkit must not be running translated.
    return text != nullptr && std::string_view(text).find("Paste") != std::string_view::npos;
  });
}

TEST(PasteFiles, TheContextMenuPastesFilesAndAnImageOnly) {
  run_application([] {
    WindowDriver driver;
    show_fields(driver);
    struct Case {
      const char* ref;
      gtk::Ref<GdkContentProvider> content;
    };
    Case cases[] = {{"line", files({"file:///tmp/menu.pdf"})}, {"lines", image()}};
    for (auto& [ref, content] : cases) {
      driver.clear_events();
      auto* node = driver.find(ref);
      // The widget that owns the menu: the entry's inner text, or the text view itself.
      auto* field =
          GTK_IS_ENTRY(node->inner.get())
              ? find_under(node->inner.get(), [](GtkWidget* widget) { return GTK_IS_TEXT(widget); })
              : node->inner.get();
      ASSERT_NE(field, nullptr) << ref;
      // The content goes on the clipboard before the menu opens, because the state of the Paste
      // entry depends on it.
      gdk_clipboard_set_content(gtk_widget_get_clipboard(field), content.get());
      gtk_widget_grab_focus(field);
      ASSERT_TRUE(driver.press_keys("shift+F10"));
      GtkWidget* paste = nullptr;
      // The condition also stores the entry it finds, which the next wait then uses.
      ASSERT_TRUE(driver.wait_for([&] { return (paste = menu_paste_entry(field)) != nullptr; }))
          << ref;
      // The toolkit turns Paste off when the clipboard holds nothing it reads as text, as for a
      // picture alone; the field turns it back on.
      ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_is_sensitive(paste); })) << ref;
      // Picked from the open menu by its mnemonic, as a person at the keyboard picks it.
      ASSERT_TRUE(driver.press_keys("p"));
      ASSERT_TRUE(driver.wait_for([&] { return !driver.events("paste-files").empty(); })) << ref;
      auto paths = pasted(driver);
      ASSERT_EQ(paths.size(), 1u) << ref;
      // Compared as a string_view, since == on two char pointers would compare addresses.
      if (std::string_view(ref) == "line") {
        EXPECT_EQ(paths[0], "/tmp/menu.pdf");
      } else {
        EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "pasted-image.png");
        std::filesystem::remove_all(std::filesystem::path(paths[0]).parent_path());
      }
      // Makes sure no menu stays open when the next field takes its turn.
      ASSERT_TRUE(driver.press_keys("Escape"));
    }
  });
}

TEST(PasteFiles, TheActSendsItsPathsAndRefusesEmptyOnes) {
  run_application([] {
    WindowDriver driver;
    show_fields(driver);
    EXPECT_EQ(driver.act("line", "paste-files",
                         json::Object{{"paths", json::Array{"/tmp/x.png", "/tmp/y"}}}),
              std::nullopt);
    EXPECT_EQ(pasted(driver), (std::vector<std::string>{"/tmp/x.png", "/tmp/y"}));
    // Refused in turn: an empty list, a list with one empty path, a missing list and a path that
    // is a number. One bad path refuses the whole list, so /tmp/x is not sent by itself.
    for (const auto& bad : {json::Object{{"paths", json::Array{}}},
                            json::Object{{"paths", json::Array{"/tmp/x", ""}}}, json::Object{},
                            json::Object{{"paths", json::Array{3}}}}) {
      EXPECT_EQ(driver.act("line", "paste-files", bad), "paste-files requires non-empty paths");
    }
    // The one event is from the accepted act; the refusals sent nothing.
    EXPECT_EQ(driver.events("paste-files").size(), 1u);
  });
}

}  // namespace
}  // namespace ravu::native::testing
