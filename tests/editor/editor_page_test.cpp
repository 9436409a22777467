#include <chrono>
#include <cstdlib>
#include <format>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/assets/embedded.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/page_value.hpp"
#include "web/asset_table.hpp"

namespace zarno::web {
namespace {

using namespace std::chrono_literals;
using ravu::gtk::Ref;
using ravu::native::testing::wait_until;

// Stands in for the web node's bridge: records what the page posts and submits, in one log, and
// delivers values as the node does, the last one again to a handler set late.
constexpr const char* kBridge = R"(
  window.bridgeLog = [];
  window.ravuWeb = {
    post(text) { window.bridgeLog.push({post: text}); },
    submit() { window.bridgeLog.push({submit: true}); },
    set onvalue(handler) {
      this.handler = handler;
      if (this.last !== undefined) handler(this.last);
    },
    get onvalue() { return this.handler; },
    deliver(text) {
      this.last = text;
      if (this.handler) this.handler(text);
    },
  };
)";

// Serves the application's embedded assets under "ravu://app/", as the product does.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  constexpr std::string_view origin = "ravu://app/";
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const auto* asset = uri.starts_with(origin) ? ravu::embedded_assets::get_asset(
                                                    asset_table(), uri.substr(origin.size()))
                                              : nullptr;
  if (asset == nullptr) {
    auto* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto bytes = asset->bytes;
  auto data = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_data(
      g_memdup2(bytes.data(), bytes.size()), static_cast<gssize>(bytes.size()), g_free));
  webkit_uri_scheme_request_finish(request, data.get(), static_cast<gint64>(bytes.size()),
                                   std::string(asset->mime_type).c_str());
}

// The editor page in a web view between two text fields, the way the compose window lays out its
// subject and its buttons around it.
class EditorPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ravu::native::testing::ensure_display(); }

  void SetUp() override {
    context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context_.get(), "ravu", serve_asset, nullptr, nullptr);
    auto content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* script =
        webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content.get(), nullptr));

    window_ = Ref<GtkWindow>::share(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_default_size(window_.get(), 640, 420);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    before_ = gtk_entry_new();
    after_ = gtk_entry_new();
    gtk_widget_set_vexpand(GTK_WIDGET(view_), true);
    gtk_box_append(GTK_BOX(box), before_);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(view_));
    gtk_box_append(GTK_BOX(box), after_);
    gtk_window_set_child(window_.get(), box);
    gtk_window_present(window_.get());

    webkit_web_view_load_uri(view_, "ravu://app/editor.html");
    ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(view_); }, 20s));
    ASSERT_EQ(run("typeof window.ravuWeb.handler"), "\"function\"");
  }

  void TearDown() override {
    if (window_) gtk_window_destroy(window_.get());
  }

  // The JSON text of the script's value; promises are awaited.
  std::string run(const std::string& script) {
    return ravu::native::testing::page_value(view_, script);
  }

  // Delivers a value to the page as the window's web node would.
  void deliver(const platform::json::Value& value) {
    const platform::json::Value text(platform::json::write(value));
    run(std::format("window.ravuWeb.deliver({})", platform::json::write(text)));
  }

  // The largest file the window gives the page to read in these tests.
  static constexpr std::int64_t kLimit = 4'000'000;

  void seed(const std::string& html) {
    deliver(platform::json::Object{{"html", html}, {"form", "desk"}, {"limit", kLimit}});
  }

  // The change messages posted so far, parsed.
  std::vector<platform::json::Object> posted() {
    auto log = platform::must(platform::json::parse(run("window.bridgeLog")));
    std::vector<platform::json::Object> messages;
    for (const auto& entry : log.as_array()) {
      if (const auto* text = entry.as_object().if_contains("post")) {
        messages.push_back(must(platform::json::parse(text->as_string())).as_object());
      }
    }
    return messages;
  }

  platform::json::Object last_posted() {
    auto all = posted();
    return all.empty() ? platform::json::Object{} : all.back();
  }

  std::string last_html() { return std::string(last_posted()["html"].as_string()); }
  std::string last_text() { return std::string(last_posted()["text"].as_string()); }

  // Real key presses through the X server into the focused window.
  void press(const std::string& keys) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto xid = gdk_x11_surface_get_xid(surface);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const auto count = posted().size();
    const bool typed = keys.starts_with("type ");
    std::vector<std::string> command{"xdotool",
                                     "windowfocus",
                                     "--sync",
                                     std::to_string(xid),
                                     typed ? "type" : "key",
                                     "--clearmodifiers",
                                     "--delay",
                                     "30",
                                     "--"};
    if (typed) {
      command.push_back(keys.substr(5));
    } else {
      for (auto key : keys | std::views::split(' ')) command.emplace_back(key.begin(), key.end());
    }
    auto ran = platform::run_collecting(command, {}, {2});
    ASSERT_TRUE(ran) << ran.error().full();
    ASSERT_EQ(ran->status, 0) << keys << ": " << ran->output;
    // The keys are in; let the page take them all before anything is asked of it.
    for (auto seen = count, checks = 0uz; checks < 20; ++checks) {
      ravu::native::testing::pump(120ms);
      const auto now = posted().size();
      if (now == seen && now > count) break;
      seen = now;
    }
  }

  // Puts the keyboard focus into the editor, with the caret at the end of its content.
  // Seeds a draft opened again, at the selection it had when one is given, while the page is out
  // of the keyboard, then gives it the keyboard back: in the editor, or on the page alone, where
  // the first key typed goes into the editor.
  void reopen(const std::string& html, bool on_page,
              std::optional<platform::json::Value> caret = std::nullopt) {
    run("document.activeElement.blur(); getSelection().removeAllRanges(); return true;");
    platform::json::Object seed{
        {"html", html}, {"form", "desk"}, {"limit", kLimit}, {"written", true}};
    if (caret) seed["caret"] = *caret;
    deliver(seed);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    if (!on_page) run("document.getElementById('editor').focus(); return true;");
  }

  void focus_end() { focus_in("lastElementChild", false); }
  void focus_start() { focus_in("firstElementChild", true); }

  // Gives the editor the keyboard with the caret at the start or the end of one of its blocks.
  void focus_in(std::string_view block, bool start) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    run(std::format(R"(
      const editor = document.getElementById('editor');
      editor.focus();
      const range = document.createRange();
      range.selectNodeContents(editor.{});
      range.collapse({});
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return true;)",
                    block, start));
  }

  void keep_screenshot(const std::string& name) {
    const char* folder = std::getenv("ZARNO_TEST_SCREENSHOTS");
    if (folder == nullptr) return;
    bool done = false;
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* texture =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (texture != nullptr) {
            auto* path = static_cast<std::pair<std::string, bool*>*>(data);
            gdk_texture_save_to_png(texture, path->first.c_str());
            g_object_unref(texture);
          }
          *static_cast<std::pair<std::string, bool*>*>(data)->second = true;
        },
        new std::pair<std::string, bool*>(std::string(folder) + "/" + name + ".png", &done));
    EXPECT_TRUE(wait_until([&] { return done; }));
  }

  Ref<WebKitWebContext> context_;
  Ref<GtkWindow> window_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* before_ = nullptr;
  GtkWidget* after_ = nullptr;
};

TEST_F(EditorPage, GivesTheSeedBackByteForByteUntilTheFirstEdit) {
  const std::string body =
      "<p>Hi&nbsp;there,\n  <b>all</b></p><div>loose</div><p></p><p>-- <br>Ann &amp; Co</p>";
  seed(body);
  EXPECT_EQ(last_html(), body);
  deliver(platform::json::Object{{"html", body}, {"form", "phone"}, {"theme", "dark"}});
  EXPECT_EQ(last_html(), body);
  EXPECT_EQ(run("document.documentElement.dataset.form"), "\"phone\"");
  deliver(platform::json::Object{{"flush", 18446744073709551615u}, {"html", "ignored"}});
  const auto answer = run("JSON.parse(window.bridgeLog.at(-1).post).html");
  EXPECT_EQ(answer, platform::json::write(platform::json::Value(body)));
  EXPECT_TRUE(run("window.bridgeLog.at(-1).post").contains(R"(,\"flush\":18446744073709551615})"));

  focus_end();
  press("type !");
  EXPECT_EQ(last_html(),
            "<p>Hi\u00A0there, <strong>all</strong></p><p>loose</p><p></p><p>-- <br>Ann &amp; "
            "Co!</p>");
  EXPECT_EQ(last_text(), "Hi\u00A0there, all\nloose\n\n-- \nAnn & Co!");
  // Taking the edit back gives the seed again.
  press("BackSpace");
  EXPECT_EQ(last_html(), body);
}

// The window echoes every change message back as the page's value, and under load an echo can come
// after newer keys: it changes nothing, a seed still does.
TEST_F(EditorPage, TakesALateEchoOfItsOwnMessageForNoSeed) {
  seed("<p></p>");
  focus_end();
  press("type - one");
  const auto early = run("window.bridgeLog.at(-1).post");
  press("Return");
  press("type two");
  const auto count = posted().size();
  run(std::format("window.ravuWeb.deliver({})", early));
  run(std::format("window.ravuWeb.deliver({})", run("window.bridgeLog.at(-1).post")));
  EXPECT_EQ(posted().size(), count);
  press("type !");
  EXPECT_EQ(last_html(), "<ul><li>one</li><li>two!</li></ul>");
  EXPECT_EQ(last_text(), "- one\n- two!");
  seed("<p>new</p>");
  EXPECT_EQ(last_html(), "<p>new</p>");
}

TEST_F(EditorPage, AnswersAFlushBeforeTheFirstSeedWithTheWindowsBody) {
  deliver(platform::json::Object{{"flush", 3}, {"html", "<p>held</p>"}});
  EXPECT_EQ(run("window.bridgeLog.at(-1).post"),
            platform::json::write(
                platform::json::Value(R"({"html":"<p>held</p>","text":"held","flush":3})")));
  EXPECT_EQ(run("document.getElementById('editor').hidden"), "true");
}

// A reply as it is built: the caret starts in the empty paragraph above the quote, and what is
// written keeps the quote and the signature block as they were, so that the signature can still
// be found and swapped.
TEST_F(EditorPage, WritesTheBodyFormOfASignedReply) {
  const std::string quote = "<blockquote><p>See you<br>then</p><p>Bo</p></blockquote>";
  const std::string signature = "<p>-- <br>Ann</p>";
  seed("<p></p>" + quote + signature);
  focus_start();
  press("type Hello");
  EXPECT_EQ(last_html(), "<p>Hello</p>" + quote + signature);
  // The quote's paragraphs are its lines, as they are shown.
  EXPECT_EQ(last_text(), "Hello\n\n> See you\n> then\n> Bo\n\n-- \nAnn");
  press("shift+Return");
  press("type again");
  EXPECT_EQ(last_html(), "<p>Hello<br>again</p>" + quote + signature);
  EXPECT_EQ(last_text(), "Hello\nagain\n\n> See you\n> then\n> Bo\n\n-- \nAnn");
  press("ctrl+a BackSpace");
  EXPECT_EQ(last_html(), "");
  EXPECT_EQ(last_text(), "");
}

// The plain text keeps the lines as they were typed: one Return starts the next line, two leave a
// blank line between, and two at the end of a quotation leave it, so that a sign-off written under
// a quoted line is not quoted.
TEST_F(EditorPage, ReturnsGiveTheLinesAsTypedAndTwoLeaveAQuotation) {
  seed("<p></p><blockquote><p>See you<br>then</p></blockquote><p>-- <br>Ann</p>");
  focus_start();
  press("type Hello");
  press("Return");
  press("type one");
  press("Return Return");
  press("type two");
  EXPECT_EQ(last_text(), "Hello\none\n\ntwo\n\n> See you\n> then\n\n-- \nAnn");

  focus_in("querySelector('blockquote').lastElementChild", false);
  press("Return Return");
  press("type Best,");
  EXPECT_EQ(last_html(),
            "<p>Hello</p><p>one</p><p></p><p>two</p><blockquote><p>See you<br>then</p></blockquote>"
            "<p>Best,</p><p>-- <br>Ann</p>");
  EXPECT_EQ(last_text(), "Hello\none\n\ntwo\n\n> See you\n> then\n\nBest,\n\n-- \nAnn");
  // A quotation that holds nothing but the empty line is left whole.
  seed("<p>a</p>");
  focus_end();
  press("Return");
  press("type > ");
  press("Return");
  press("type b");
  EXPECT_EQ(last_html(), "<p>a</p><p>b</p>");
}

// A body emptied again is an empty body, blank lines and all, whatever it was seeded with, so
// that the window keeps no draft for it; its first letter brings the paragraphs back.
TEST_F(EditorPage, GivesABodyEmptiedAgainAsNoHtmlAtAll) {
  for (const std::string body : {"<p></p><p>-- <br>Ann</p>", "<p>Kept before</p>"}) {
    SCOPED_TRACE(body);
    seed(body);
    focus_end();
    press("ctrl+a BackSpace");
    EXPECT_EQ(last_html(), "");
    press("Return Return");
    EXPECT_EQ(last_html(), "");
    deliver(platform::json::Object{{"flush", 7}, {"html", body}});
    EXPECT_EQ(last_html(), "");
    EXPECT_EQ(last_text(), "");
    press("type x");
    EXPECT_EQ(last_html(), "<p></p><p></p><p>x</p>");
  }
}

// A draft opened again: the caret comes in at the end of the words written before, ahead of the
// quote and the signature, whether the editor is given the focus or a key is typed on the page.
TEST_F(EditorPage, ADraftOpenedAgainTakesKeysAfterItsWrittenWords) {
  const std::string quote = "<blockquote><p>See you</p></blockquote>";
  const std::string signature = "<p>-- <br>Ann</p>";
  struct Case {
    std::string body;
    bool on_page;
    std::string written;
  };
  const std::vector<Case> cases{
      {"<p>Sure thing</p>" + quote + signature, false,
       "<p>Sure thing More</p>" + quote + signature},
      {"<p>Sure thing</p>" + quote, true, "<p>Sure thing More</p>" + quote},
      {"<p>First</p><ul><li>one</li><li>two</li></ul>" + signature, false,
       "<p>First</p><ul><li>one</li><li>two More</li></ul>" + signature},
      {"<p>A <strong>bold</strong> end</p><p></p>" + quote, true,
       "<p>A <strong>bold</strong> end</p><p> More</p>" + quote},
  };
  for (const auto& [body, on_page, written] : cases) {
    reopen(body, on_page);
    press("type  More");
    EXPECT_EQ(last_html(), written) << body;
  }
}

// A body put away with the keyboard in it takes the keys at the selection it had when it is opened
// again: the answer to the window's flush request tells where the selection is, and a seed that
// gives it back sets it there when the editor next takes the keyboard, by focus or by a key typed
// on the page, instead of after the written words.
TEST_F(EditorPage, ABodyOpenedAgainTakesTheKeysAtTheSelectionItHad) {
  const std::string body = "<p>Hello <strong>there</strong>,</p><p>this is the body.</p>";
  struct Case {
    std::string keys;
    bool on_page;
    std::string written;
  };
  const std::vector<Case> cases{
      {"Left shift+Left shift+Left shift+Left shift+Left", false,
       "<p>Hello <strong>there</strong>,</p><p>this is the page.</p>"},
      {"ctrl+Home Right Right Right Right Right Right Right Right", true,
       "<p>Hello <strong>thpageere</strong>,</p><p>this is the body.</p>"},
  };
  for (const auto& [keys, on_page, written] : cases) {
    SCOPED_TRACE(keys);
    seed(body);
    focus_end();
    press(keys);
    deliver(platform::json::Object{{"flush", 5}, {"html", body}});
    const auto answer = last_posted();
    ASSERT_TRUE(answer.contains("caret")) << platform::json::write(platform::json::Value(answer));
    reopen(body, on_page, answer.at("caret"));
    press("type page");
    EXPECT_EQ(last_html(), written);
  }
}

// The keyboard leaving the page leaves the editor, which a screen reader would otherwise still find
// focused; coming back, it finds the selection it left.
TEST_F(EditorPage, LetsGoOfTheEditorWithTheKeyboardAndKeepsItsSelection) {
  seed("<p>Hello there,</p><p>this is the body.</p>");
  focus_end();
  press("Left shift+Left shift+Left shift+Left shift+Left");
  gtk_widget_grab_focus(after_);
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_has_focus(GTK_WIDGET(view_)); }, 2s));
  EXPECT_TRUE(wait_until([&] { return run("document.activeElement.id") == "\"\""; }, 2s))
      << run("document.activeElement.id");
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  ASSERT_TRUE(wait_until([&] { return run("document.activeElement.id") == "\"editor\""; }, 2s));
  press("type page");
  EXPECT_EQ(last_html(), "<p>Hello there,</p><p>this is the page.</p>");
}

// A scheme chosen while the page holds a body, with the keyboard elsewhere (in the settings
// window), recolours the page alone: the words typed and the selection stay, and nothing is posted.
TEST_F(EditorPage, TakesAnotherSchemeKeepingTheBodyAndTheSelection) {
  deliver(platform::json::Object{
      {"html", "<p>Hello there</p>"}, {"form", "desk"}, {"theme", "dark"}, {"limit", kLimit}});
  focus_end();
  press("type , all");
  press("shift+Left shift+Left shift+Left");
  gtk_widget_grab_focus(after_);
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_has_focus(GTK_WIDGET(view_)); }, 2s));
  const auto count = posted().size();
  const auto ground = [&] { return run("getComputedStyle(document.body).backgroundColor"); };
  const auto theme = [&] { return run("document.documentElement.dataset.theme ?? 'none'"); };

  deliver(platform::json::Object{{"restyle", true}, {"theme", "light"}});
  EXPECT_EQ(theme(), "\"light\"");
  EXPECT_EQ(ground(), "\"rgb(255, 255, 255)\"");
  deliver(platform::json::Object{{"restyle", true}});
  EXPECT_EQ(theme(), "\"none\"");
  deliver(platform::json::Object{{"restyle", true}, {"theme", "dark"}});
  EXPECT_EQ(ground(), "\"rgb(20, 24, 33)\"");
  EXPECT_EQ(posted().size(), count);

  gtk_widget_grab_focus(GTK_WIDGET(view_));
  ASSERT_TRUE(wait_until([&] { return run("document.activeElement.id") == "\"editor\""; }, 2s));
  press("type you");
  EXPECT_EQ(last_html(), "<p>Hello there, you</p>");
}

// A change of sender swaps the signature in the page's own content: the window's copy of the body
// can be behind keys that the page has taken, and those keys and the caret stay.
TEST_F(EditorPage, SwapsTheSignatureInItsOwnContentKeepingTheKeysAndTheCaret) {
  const auto swap = [&](const std::string& html, const std::string& old_block,
                        const std::string& new_block) {
    deliver(platform::json::Object{
        {"html", html},
        {"form", "desk"},
        {"limit", kLimit},
        {"signature", platform::json::Object{{"old", old_block}, {"new", new_block}}}});
  };
  const std::string ann = "<p>-- <br>Ann &amp; Co</p>";
  const std::string bo = "<p>-- <br>Bo</p>";
  seed("<p></p>" + ann);
  swap("<p></p>" + bo, ann, bo);
  EXPECT_EQ(last_html(), "<p></p>" + bo);
  focus_start();
  press("type He");
  // The window has heard only of the first key when the sender changes back.
  swap("<p>H</p>" + ann, bo, ann);
  EXPECT_EQ(last_html(), "<p>He</p>" + ann);
  press("type llo  there");
  EXPECT_EQ(last_html(), "<p>Hello  there</p>" + ann);
  // Changes of sender with no key between them keep the text as it was typed.
  swap("<p>Hello  there</p>" + bo, ann, bo);
  swap("<p>Hello  there</p>" + ann, bo, ann);
  press("type !");
  EXPECT_EQ(last_html(), "<p>Hello  there!</p>" + ann);
  EXPECT_EQ(last_text(), "Hello  there!\n\n-- \nAnn & Co");
  // A sender without a signature takes the block away.
  swap("<p>Hello  there!</p>", ann, "");
  EXPECT_EQ(last_html(), "<p>Hello  there!</p>");
}

// The window gives a numbered swap again, as a seed or with a flush request, until a change
// message names it: the page makes it once and names it in each message from then on.
TEST_F(EditorPage, MakesANumberedSwapOnceHoweverOftenItComes) {
  const std::string ann = "<p>-- <br>Ann</p>";
  const std::string bo = "<p>-- <br>Bo</p>";
  const platform::json::Object to_bo{{"old", ann}, {"new", bo}, {"number", 5}};
  const platform::json::Object seed_bo{
      {"html", "<p></p>" + bo}, {"form", "desk"}, {"limit", kLimit}, {"signature", to_bo}};
  seed("<p></p>" + ann);
  focus_start();
  press("type Hi");
  deliver(seed_bo);
  EXPECT_EQ(last_html(), "<p>Hi</p>" + bo);
  EXPECT_EQ(last_posted()["swapped"], 5);
  deliver(seed_bo);
  deliver(platform::json::Object{{"flush", 3}, {"html", "<p></p>" + bo}, {"signature", to_bo}});
  ASSERT_TRUE(wait_until([&] { return last_posted().contains("flush"); }));
  EXPECT_EQ(last_html(), "<p>Hi</p>" + bo);
  EXPECT_EQ(last_posted()["swapped"], 5);

  // A swap the page first hears of with the flush request is made before the answer.
  const platform::json::Object to_ann{{"old", bo}, {"new", ann}, {"number", 6}};
  deliver(platform::json::Object{{"flush", 4}, {"html", "<p></p>" + ann}, {"signature", to_ann}});
  ASSERT_TRUE(wait_until([&] { return last_posted()["flush"] == 4; }));
  EXPECT_EQ(last_html(), "<p>Hi</p>" + ann);
  EXPECT_EQ(last_posted()["swapped"], 6);
}

TEST_F(EditorPage, FormatsWithKeysAndGivesThePlainText) {
  seed("<p></p>");
  focus_end();
  press("type Hello ");
  press("ctrl+b");
  press("type bold");
  press("ctrl+b");
  press("type  and x y");
  press("Left Left shift+Left ctrl+grave End");
  press("Return");
  press("type - one");
  press("Return");
  press("type two");
  press("Return Return");
  press("type 3. three");
  press("Return Return");
  press("type > quoted");
  EXPECT_EQ(
      last_html(),
      "<p>Hello <strong>bold</strong> and <code>x</code> y</p><ul><li>one</li><li>two</li></ul>"
      "<ol start=\"3\"><li>three</li></ol><blockquote><p>quoted</p></blockquote>");
  EXPECT_EQ(last_text(), "Hello bold and x y\n\n- one\n- two\n\n- three\n\n> quoted");

  // Undo goes back step by step, and the content is posted each time.
  press("ctrl+z");
  EXPECT_EQ(
      last_html(),
      "<p>Hello <strong>bold</strong> and <code>x</code> y</p><ul><li>one</li><li>two</li></ul>"
      "<ol start=\"3\"><li>three</li></ol><blockquote><p></p></blockquote>");
  press("ctrl+shift+z");
  EXPECT_TRUE(last_html().ends_with("<blockquote><p>quoted</p></blockquote>"));
}

// After an undo or a redo the caret stands where the change taken back or made again was (back at
// the start, where the first change was made), and the letters typed next go there in order; a
// seed given while the editor has the keys puts the caret in the new text, not beside it. Each
// change is one step of its own, whatever the pace of the keys.
TEST_F(EditorPage, LettersTypedAfterAnUndoGoWhereTheChangeWas) {
  struct Case {
    std::string body;
    bool reopened;
    std::vector<std::string> keys;
    std::string written;
  };
  const std::string kill = "<p>These words must survive a kill.</p>";
  const std::vector<Case> cases{
      {"<p></p>", false, {"type H", "ctrl+z", "type abc"}, "<p>abc</p>"},
      {"<p></p><p>-- <br>Ann</p>",
       false,
       {"type H", "ctrl+z", "type abc"},
       "<p>abc</p><p>-- <br>Ann</p>"},
      {kill, true, {"type !", "ctrl+z", "type abc"}, "<p>These words must survive a kill.abc</p>"},
      {kill,
       true,
       {"type !", "ctrl+z", "ctrl+shift+z", "type abc"},
       "<p>These words must survive a kill.!abc</p>"},
      {"<p></p>",
       false,
       {"type first", "Return", "type second", "Up End", "Return", "ctrl+z", "type abc"},
       "<p>firstabc</p><p>second</p>"},
  };
  for (const auto& [body, reopened, keys, written] : cases) {
    SCOPED_TRACE(body + " " + keys.front());
    if (reopened) {
      reopen(body, false);
    } else {
      seed(body);
      focus_start();
    }
    for (const auto& key : keys) press(key);
    EXPECT_EQ(last_html(), written);
  }

  seed("<p></p>");
  focus_end();
  press("type old");
  seed("<p>new</p>");
  press("type abc");
  EXPECT_EQ(last_html(), "<p>abcnew</p>");
}

// Code turned on with no words selected takes the words typed next, as bold does, and turned off
// again lets the words after it out; in the middle of a code the words typed after turning it off
// go between its halves. The button shows which is in force.
TEST_F(EditorPage, CodeTurnedOnAndOffWithNothingSelectedTakesWhatIsTypedNext) {
  const auto code_pressed = [&] {
    return run("document.querySelector('[data-command=code]').getAttribute('aria-pressed')");
  };
  seed("<p></p>");
  focus_end();
  press("type Run ");
  press("ctrl+grave");
  EXPECT_EQ(code_pressed(), "\"true\"");
  press("type make");
  EXPECT_EQ(code_pressed(), "\"true\"");
  press("ctrl+grave");
  EXPECT_EQ(code_pressed(), "\"false\"");
  press("type  now");
  EXPECT_EQ(last_html(), "<p>Run <code>make</code> now</p>");
  press("Left Left Left Left Left Left");
  press("ctrl+grave");
  press("type -");
  EXPECT_EQ(last_html(), "<p>Run <code>ma</code>-<code>ke</code> now</p>");
  EXPECT_EQ(last_text(), "Run ma-ke now");
}

// A mark turned off at the end of a line stays off in the line that Enter starts, in a list item
// and in a paragraph alike, and the toolbar shows each mark's state where the caret is.
TEST_F(EditorPage, AMarkTurnedOffStaysOffAcrossEnter) {
  const auto pressed = [&](std::string_view command) {
    return run(std::format(
        "document.querySelector('[data-command={}]').getAttribute('aria-pressed')", command));
  };
  for (const auto& [key, tag, command] :
       {std::tuple{"ctrl+i", "em", "em"}, std::tuple{"ctrl+b", "strong", "strong"}}) {
    SCOPED_TRACE(key);
    seed("<p></p><blockquote><p>quoted</p></blockquote>");
    focus_start();
    press("type Plain ");
    press(key);
    press("type words");
    EXPECT_EQ(pressed(command), "\"true\"");
    press(std::format("{} Return", key));
    EXPECT_EQ(pressed(command), "\"false\"");
    press("type - ");
    press(key);
    press("type first");
    press(std::format("{} Return", key));
    press("type second");
    EXPECT_EQ(pressed(command), "\"false\"");
    press("Return Return");
    press("type after");
    EXPECT_EQ(last_html(),
              std::format("<p>Plain <{0}>words</{0}></p><ul><li><{0}>first</{0}></li>"
                          "<li>second</li></ul><p>after</p><blockquote><p>quoted</p></blockquote>",
                          tag));
    // Back in the marked words, the button shows the mark again.
    press("ctrl+Home End Left");
    EXPECT_EQ(pressed(command), "\"true\"");
  }
}

TEST_F(EditorPage, RoundTripsEveryAllowedElement) {
  const std::string body =
      "<p>a <strong>b</strong> <em>c</em> <code>d</code> <a "
      "href=\"https://x.test/?a=1&amp;b\">e</a>"
      "</p><ul><li>b</li><li>c<ul><li>n</li></ul></li></ul><ol start=\"2\"><li>x</li></ol>"
      "<blockquote><p>d</p><blockquote><p>e<br>f</p></blockquote></blockquote>";
  seed(body);
  focus_end();
  press("type !");
  press("BackSpace");
  EXPECT_EQ(last_html(), body);
  focus_end();
  press("type g");
  const auto edited = last_html();
  EXPECT_EQ(edited,
            body.substr(0, body.size() - std::string("</p></blockquote></blockquote>").size()) +
                "g</p></blockquote></blockquote>");
  EXPECT_EQ(last_text(),
            "a b c d e <https://x.test/?a=1&b>\n\n- b\n- c\n  - n\n\n- x\n\n> d\n\n> > e\n> > fg");

  // The edited body seeds the same content again.
  seed(edited);
  focus_end();
  press("type h");
  auto again = edited;
  again.insert(again.find("g</p>") + 1, "h");
  EXPECT_EQ(last_html(), again);
}

TEST_F(EditorPage, MakesAndRemovesLinksOfSafeSchemesOnly) {
  seed("<p>see here</p>");
  focus_end();
  press("shift+ctrl+Left");
  EXPECT_EQ(run("document.querySelector('[data-command=link]').disabled"), "false");
  run("document.querySelector('[data-command=link]').click(); return true;");
  EXPECT_EQ(run("document.activeElement.id"), "\"link-url\"");
  // While the address is asked for, the words are still what the button acts on,
  EXPECT_EQ(run("document.querySelector('[data-command=link]').disabled"), "false");
  // and they stay in sight: the question does not cover them.
  EXPECT_EQ(run(R"(
      const words = document.querySelector('#editor p').getBoundingClientRect();
      const asked = document.getElementById('link-prompt').getBoundingClientRect();
      return words.top >= asked.bottom || words.bottom <= asked.top;)"),
            "true");
  press("type javascript:alert(1)");
  press("Return");
  EXPECT_EQ(run("document.getElementById('link-prompt').hidden"), "false");
  press("ctrl+a");
  press("type https://zarno.test/a");
  press("Return");
  EXPECT_EQ(last_html(), "<p>see <a href=\"https://zarno.test/a\">here</a></p>");
  EXPECT_EQ(last_text(), "see here <https://zarno.test/a>");
  run("document.querySelector('[data-command=link]').click(); return true;");
  EXPECT_EQ(last_html(), "<p>see here</p>");

  // Escape in the prompt only closes the prompt.
  press("shift+ctrl+Left");
  run("document.querySelector('[data-command=link]').click(); return true;");
  press("Escape");
  EXPECT_EQ(run("document.getElementById('link-prompt').hidden"), "true");
  EXPECT_EQ(run("document.activeElement.id"), "\"editor\"");
}

TEST_F(EditorPage, AKeyTypedOnThePageGoesIntoTheEditor) {
  seed("<p>ab</p>");
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  EXPECT_EQ(run("document.activeElement === document.body"), "true");
  press("type z");
  EXPECT_EQ(last_html(), "<p>zab</p>");
}

TEST_F(EditorPage, RunsNothingFromASeedAndKeepsOnlyAllowedElements) {
  const std::string body =
      "<p>x<img src=\"ravu://app/missing.png\" onerror=\"window.ran = 'img'\"></p>"
      "<script>window.ran = 'script'</script><style>p{color:red}</style>"
      "<p onclick=\"window.ran = 'click'\" style=\"color:red\"><a "
      "href=\"javascript:window.ran='a'\">"
      "y</a><svg onload=\"window.ran = 'svg'\"><text>z</text></svg></p>"
      "<iframe srcdoc=\"<script>parent.ran = 'frame'</script>\"></iframe>";
  seed(body);
  EXPECT_EQ(last_html(), body);
  ravu::native::testing::pump(300ms);
  run("document.querySelector('#editor p:nth-child(2)').click(); return true;");
  EXPECT_EQ(run("window.ran === undefined"), "true");
  EXPECT_EQ(run("document.querySelectorAll('#editor img, #editor script, #editor svg').length"),
            "0");
  focus_end();
  press("type !");
  EXPECT_EQ(last_html(), "<p>x</p><p>y!</p>");
  EXPECT_EQ(run("window.ran === undefined"), "true");
}

TEST_F(EditorPage, PastesThroughTheAllowList) {
  seed("<p>ab</p>");
  focus_end();
  press("Left");
  auto* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view_));
  const std::string html =
      "<meta charset=utf-8><p style=\"color:red\">one <b>two</b><script>window.ran=1</script>"
      "<img src=x onerror=\"window.ran=2\"></p><h2>three</h2>";
  auto bytes = g_bytes_new(html.data(), html.size());
  auto provider =
      Ref<GdkContentProvider>::adopt(gdk_content_provider_new_for_bytes("text/html", bytes));
  g_bytes_unref(bytes);
  ASSERT_TRUE(gdk_clipboard_set_content(clipboard, provider.get()));
  press("ctrl+v");
  EXPECT_EQ(last_html(), "<p>a</p><p>one <strong>two</strong></p><p>three</p><p>b</p>");
  EXPECT_EQ(run("window.ran === undefined"), "true");

  gdk_clipboard_set_text(clipboard, "plain <b>text</b> & more");
  press("ctrl+v");
  EXPECT_EQ(last_html(),
            "<p>a</p><p>one <strong>two</strong></p><p>threeplain &lt;b>text&lt;/b> &amp; "
            "more</p><p>b</p>");
}

// The browser gives a page no files from the clipboard here, so the files come in the events a
// paste and a drop of files would bring.
TEST_F(EditorPage, AttachesPastedAndDroppedFilesByteForByte) {
  seed("<p>ab</p>");
  focus_end();
  const auto sent = run(R"(
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7919) % 256);
    const transfer = (name, type) => {
      const data = new DataTransfer();
      data.items.add(new File([bytes], name, {type}));
      return data;
    };
    const editor = document.getElementById('editor');
    editor.dispatchEvent(new ClipboardEvent('paste', {
      clipboardData: transfer('dot.png', 'image/png'), bubbles: true, cancelable: true}));
    editor.dispatchEvent(new DragEvent('drop', {
      dataTransfer: transfer('notes', ''), bubbles: true, cancelable: true}));
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary);)");
  ASSERT_TRUE(wait_until([&] { return posted().size() >= 3; }));
  const auto all = posted();
  std::vector<std::string> names;
  for (const auto& message : std::vector(all.end() - 2, all.end())) {
    EXPECT_EQ(message.at("html").as_string(), "<p>ab</p>");
    ASSERT_TRUE(message.contains("files")) << platform::json::write(message);
    const auto& file = message.at("files").as_array().at(0).as_object();
    names.emplace_back(file.at("filename").as_string());
    EXPECT_EQ(file.at("size").as_int64(), 70000);
    EXPECT_EQ(file.at("id").as_string().size(), 22u);
    EXPECT_EQ(platform::json::write(file.at("content")), sent);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"dot.png", "notes"}));
  EXPECT_EQ(all.back().at("files").as_array().at(0).at("content_type").as_string(),
            "application/octet-stream");
  EXPECT_EQ(run("document.getElementById('drop').hidden"), "true");
}

TEST_F(EditorPage, AnswersAFlushOnlyAfterTheFilesJustDropped) {
  seed("<p>ab</p>");
  focus_end();
  run(R"(
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(3_000_000)], 'scan.pdf', {type: 'application/pdf'}));
    document.getElementById('editor').dispatchEvent(new DragEvent('drop', {
      dataTransfer: data, bubbles: true, cancelable: true}));
    window.ravuWeb.deliver(JSON.stringify({flush: 7, html: '<p>ab</p>'}));
    return true;)");
  ASSERT_TRUE(wait_until([&] { return last_posted().contains("flush"); }));
  const auto all = posted();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.back().at("html").as_string(), "<p>ab</p>");
  const auto& before = all[all.size() - 2];
  ASSERT_TRUE(before.contains("files"));
  EXPECT_EQ(before.at("files").as_array().at(0).at("filename").as_string(), "scan.pdf");
}

// The bound is the one the seed states; an image from the desktop's clipboard that the window
// found over it comes with its size alone.
TEST_F(EditorPage, LeavesFilesOverTheSeedsBoundUnreadAndStatesTheirSize) {
  seed("<p>ab</p>");
  focus_end();
  run(std::format(R"(
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array({0} + 1)], 'huge.bin'));
    data.items.add(new File([new Uint8Array({0})], 'full.bin'));
    document.getElementById('editor').dispatchEvent(new DragEvent('drop', {{
      dataTransfer: data, bubbles: true, cancelable: true}}));
    window.ravuWeb.onfiles([{{name: 'Pasted image.png', type: 'image/png', size: {0} + 1}},
                            {{name: 'Pasted image.gif', type: 'image/gif', base64: 'R0lG'}}]);
    return true;)",
                  kLimit));
  ASSERT_TRUE(wait_until([&] { return posted().size() >= 3; }));
  std::map<std::string, platform::json::Object> files;
  for (const auto& message : posted()) {
    if (!message.contains("files")) continue;
    for (const auto& file : message.at("files").as_array()) {
      files[std::string(file.at("filename").as_string())] = file.as_object();
    }
  }
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files["huge.bin"].at("size").as_int64(), kLimit + 1);
  EXPECT_FALSE(files["huge.bin"].contains("content"));
  EXPECT_EQ(files["full.bin"].at("size").as_int64(), kLimit);
  EXPECT_TRUE(files["full.bin"].contains("content"));
  EXPECT_EQ(files["Pasted image.png"].at("size").as_int64(), kLimit + 1);
  EXPECT_FALSE(files["Pasted image.png"].contains("content"));
  EXPECT_EQ(files["Pasted image.gif"].at("content").as_string(), "R0lG");
  EXPECT_EQ(files["Pasted image.gif"].at("content_type").as_string(), "image/gif");
}

TEST_F(EditorPage, SubmitsAfterTheLastKeyAndLetsTabAndEscapeThrough) {
  seed("<p></p>");
  focus_end();
  press("type x");
  press("ctrl+Return");
  press("type y");
  press("ctrl+Return");
  const auto log = run("window.bridgeLog.map(e => e.submit ? 'submit' : JSON.parse(e.post).html)");
  EXPECT_TRUE(log.ends_with(R"("<p>x</p>","submit","<p>xy</p>","submit"])")) << log;
  EXPECT_EQ(last_html(), "<p>xy</p>");

  bool escaped = false;
  auto* keys = gtk_event_controller_key_new();
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer data) {
        if (key == GDK_KEY_Escape) *static_cast<bool*>(data) = true;
        return FALSE;
      }),
      &escaped);
  gtk_widget_add_controller(GTK_WIDGET(window_.get()), keys);
  press("Escape");
  EXPECT_TRUE(wait_until([&] { return escaped; }, 2s));

  // Tab writes nothing and gives the focus away: the page is left.
  press("Tab");
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_has_focus(GTK_WIDGET(view_)); }, 2s));
  EXPECT_EQ(run("document.activeElement === document.body"), "true");
  EXPECT_EQ(last_html(), "<p>xy</p>");
}

TEST_F(EditorPage, LooksQuietInLightAndDark) {
  seed(
      "<p>Thanks, <strong>see you</strong> at <a href=\"https://zarno.test/\">the venue</a>.</p>"
      "<ul><li>bring <code>notes</code></li><li>arrive early</li></ul>"
      "<blockquote><p>Are you coming on Friday?</p></blockquote><p>-- <br>Ann</p>");
  focus_end();
  deliver(platform::json::Object{{"html", last_html()}, {"form", "desk"}, {"theme", "light"}});
  ravu::native::testing::pump(200ms);
  keep_screenshot("editor-light");
  deliver(platform::json::Object{{"html", last_html()}, {"form", "desk"}, {"theme", "dark"}});
  ravu::native::testing::pump(200ms);
  keep_screenshot("editor-dark");
  // Dark, the page takes the ground of the card it sits in: the theme's dark panel colour.
  EXPECT_EQ(run("getComputedStyle(document.body).backgroundColor"), "\"rgb(20, 24, 33)\"");
}

// The words are drawn at the size the window gives, the same in either scheme and form.
TEST_F(EditorPage, DrawsTheTextAtTheWindowsBodySize) {
  seed("<p>Hi Nora, one question.</p>");
  const auto drawn = [&] { return run("getComputedStyle(document.querySelector('p')).fontSize"); };
  for (const auto* form : {"desk", "phone"}) {
    for (const auto* scheme : {"light", "dark"}) {
      SCOPED_TRACE(std::format("{} {}", form, scheme));
      deliver(platform::json::Object{
          {"html", last_html()}, {"form", form}, {"theme", scheme}, {"text_size", 13}});
      EXPECT_EQ(drawn(), "\"13px\"");
    }
  }
  // Without a size the page keeps its own.
  deliver(platform::json::Object{{"html", last_html()}, {"form", "desk"}, {"theme", "dark"}});
  EXPECT_EQ(drawn(), "\"15px\"");
}

// The window opens hidden and its page has no room when the editor takes the keyboard; whatever
// the text was scrolled to then, the caret is in sight once the editor has its size. A person who
// scrolled away from the caret to read keeps the view they chose as the window changes size.
TEST_F(EditorPage, TheCaretComesIntoSightAsTheEditorGetsItsRoom) {
  std::string quote = "<blockquote>";
  for (int i = 0; i < 40; ++i) quote += std::format("<p>Quoted line {}</p>", i);
  quote += "</blockquote>";
  constexpr const char* kCaretShown = R"(
    const editor = document.getElementById('editor');
    const caret = getSelection().getRangeAt(0).getClientRects()[0];
    const view = editor.getBoundingClientRect();
    return caret.top >= view.top && caret.bottom <= view.bottom;)";
  for (const bool wheeled : {false, true}) {
    SCOPED_TRACE(wheeled ? "scrolled by the wheel" : "scrolled without room");
    gtk_window_set_default_size(window_.get(), 640, 1);
    ASSERT_TRUE(wait_until([&] { return run("innerHeight") == "0"; }, 5s));
    reopen("<p>Written words</p>" + quote, false);
    run(std::format(R"(
      const editor = document.getElementById('editor');
      if ({}) editor.dispatchEvent(new WheelEvent('wheel', {{bubbles: true}}));
      editor.scrollTop = 400;
      return true;)",
                    wheeled));
    gtk_window_set_default_size(window_.get(), 640, 420);
    ASSERT_TRUE(wait_until([&] { return run("innerHeight") != "0"; }, 5s));
    // Sizes are observed in the frame after the layout that changed them.
    run("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(run(kCaretShown), wheeled ? "false" : "true");
  }
}

// Whether the caret's line stands whole in the editor's view, true, or else where the line and
// the view are: the line is the caret's own box grown to the line's height, the view the part of
// the editor inside its frame.
constexpr const char* kCaretLineWhole = R"(
  const editor = document.getElementById('editor');
  const selection = getSelection();
  const at = document.createRange();
  at.setStart(selection.focusNode, selection.focusOffset);
  const caret = at.getClientRects()[0];
  const node = selection.focusNode;
  const block = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
  const lead = Math.max(0, (parseFloat(getComputedStyle(block).lineHeight) - caret.height) / 2);
  const top = editor.getBoundingClientRect().top + editor.clientTop;
  const bottom = top + editor.clientHeight;
  return (caret.top - lead >= top && caret.bottom + lead <= bottom) ||
      `line ${caret.top - lead} to ${caret.bottom + lead}, view ${top} to ${bottom}`;)";

// Lines typed at the end of a body longer than the view keep the caret's line whole in sight
// above the editor's bottom edge.
TEST_F(EditorPage, TypingAtTheEndOfALongBodyKeepsTheCaretLineWholeInSight) {
  std::string body;
  for (int i = 0; i < 30; ++i) body += std::format("<p>Written line {}</p>", i);
  seed(body);
  focus_end();
  for (int i = 0; i < 4; ++i) {
    press("Return");
    press(std::format("type More words {}", i));
    run("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(run(kCaretLineWhole), "true") << "after line " << i;
  }
}

// A draft given its room in steps, as its window is laid out, shows its text from the top once
// the caret's line stands whole there: the view that kept the caret in sight at a smaller size
// does not stay to hide the first line.
TEST_F(EditorPage, ADraftGivenItsRoomInStepsShowsItsTextFromTheTop) {
  std::string quote = "<blockquote>";
  for (int i = 0; i < 40; ++i) quote += std::format("<p>Quoted line {}</p>", i);
  quote += "</blockquote>";
  const auto height = [&] {
    return std::stoi(run("document.getElementById('editor').clientHeight"));
  };
  const auto frames = [&] {
    run("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
  };
  seed("<p>Room</p>");
  const int full = height();
  gtk_window_set_default_size(window_.get(), 640, 1);
  ASSERT_TRUE(wait_until([&] { return run("innerHeight") == "0"; }, 5s));
  reopen("<p>Hi Ann,</p><p>Written words</p>" + quote, false);
  // Room for the padding and a little more than one line: the caret's, the second, moves into it.
  constexpr int kSmall = 64;
  gtk_window_set_default_size(window_.get(), 640, 420 - full + kSmall);
  ASSERT_TRUE(wait_until([&] { return height() == kSmall; }, 5s)) << height();
  frames();
  ASSERT_NE(run("document.getElementById('editor').scrollTop"), "0");
  gtk_window_set_default_size(window_.get(), 640, 420);
  ASSERT_TRUE(wait_until([&] { return height() == full; }, 5s)) << height();
  frames();
  EXPECT_EQ(run("document.getElementById('editor').scrollTop"), "0");
  EXPECT_EQ(run(kCaretLineWhole), "true");
}

}  // namespace
}  // namespace zarno::web
