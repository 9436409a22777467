#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/drafts.hpp"

// The JSON texts that the compose window and its body editor page exchange. The window sets its
// web node's value to a seed, a new scheme or a flush request; the page posts a change message
// back, which the window routes here before it applies it. Pure values and functions, for any
// thread.
namespace zarno::compose {

// The layout of the window the page is shown in.
enum class BodyForm { phone, desk };

constexpr auto json_enumeration(BodyForm) {
  return json::enumeration<BodyForm>({{BodyForm::phone, "phone"}, {BodyForm::desk, "desk"}});
}

// A colour scheme chosen by the user; without one the page follows the system's.
enum class BodyTheme { light, dark };

constexpr auto json_enumeration(BodyTheme) {
  return json::enumeration<BodyTheme>({{BodyTheme::light, "light"}, {BodyTheme::dark, "dark"}});
}

// A change of sender's signature: the old signature's block, to be cut off the end of the body when
// the body still ends with it, and the new one's block, to be added ("" for none). The page swaps
// once for each `number`, however often the swap reaches it, and names the last number it took in
// every change message after it.
struct SignatureSwap {
  std::string old_block;
  std::string new_block;
  std::uint64_t number = 0;

  static constexpr auto fields = json::fields(json::field("old", &SignatureSwap::old_block),
                                              json::field("new", &SignatureSwap::new_block),
                                              json::field("number", &SignatureSwap::number));
};

// A selection in the editor as two places in its text, where it starts and where it ends (the
// same place for a caret): places count the characters and the line and block breaks before
// them, so they survive a rebuilding of the content that keeps its text.
struct Caret {
  std::uint64_t anchor = 0;
  std::uint64_t focus = 0;

  static constexpr auto fields =
      json::fields(json::field("anchor", &Caret::anchor), json::field("focus", &Caret::focus));
};

// The value that (re)creates the editor with a body, in the window's layout and scheme, and the
// size in bytes of the largest file the page may read for an attachment. With a signature swap, a
// page that already holds a body swaps the signature in its own content instead and keeps its
// caret: the window's copy may be behind keys that the page took after its last change message.
// `written` says the body holds words written before (a draft opened again): the caret then goes
// to the end of them, before any quotation and signature, instead of to the body's start. A
// `caret` puts it back where it was instead, when the editor next takes the keyboard. The text is
// drawn at `text_size` pixels, the size of the window's own body text, when given.
struct BodySeed {
  std::string html;
  BodyForm form = BodyForm::desk;
  std::optional<BodyTheme> theme;
  std::uint64_t limit = 0;
  std::optional<SignatureSwap> signature;
  bool written = false;
  std::optional<Caret> caret;
  std::optional<double> text_size;

  static constexpr auto fields = json::fields(
      json::field("html", &BodySeed::html), json::field("form", &BodySeed::form),
      json::field("theme", &BodySeed::theme).omit_empty(), json::field("limit", &BodySeed::limit),
      json::field("signature", &BodySeed::signature).omit_empty(),
      json::field("written", &BodySeed::written).omit_empty(),
      json::field("caret", &BodySeed::caret).omit_empty(),
      json::field("text_size", &BodySeed::text_size).omit_empty());
};

// The value that has a page holding a body draw it in another scheme, leaving its body and its
// caret as they are: the user chose a scheme while the window was open. Without a theme the page
// follows the system's.
struct BodyRestyle {
  std::optional<BodyTheme> theme;
  // Always set: the page tells this value from a seed by it.
  bool restyle = true;

  static constexpr auto fields =
      json::fields(json::field("restyle", &BodyRestyle::restyle),
                   json::field("theme", &BodyRestyle::theme).omit_empty());
};

// The value that asks the page for its current content, answered with a change message that
// carries the same number. `html` is the body as the window holds it. A signature swap the page
// has not yet taken comes with it, to be made before the page answers: the request takes the
// place of the seed that carried it.
struct FlushRequest {
  std::uint64_t flush = 0;
  std::string html;
  std::optional<SignatureSwap> signature;

  static constexpr auto fields = json::fields(
      json::field("flush", &FlushRequest::flush), json::field("html", &FlushRequest::html),
      json::field("signature", &FlushRequest::signature).omit_empty());
};

// The page's change message: its content as HTML and as plain text, the number of the flush
// request it answers, and the files pasted or dropped into it, to be attached. An answer to a flush
// request also tells where the editor's selection is, when it has one. `swapped` is the number of
// the last signature swap the page took, once it has taken one. Read from an object or from an
// array in field order.
struct Posted {
  std::string html;
  std::string text;
  std::optional<std::uint64_t> flush;
  std::vector<server::bucket::DraftAttachmentInput> files;
  std::optional<Caret> caret;
  std::optional<std::uint64_t> swapped;

  static constexpr auto fields = json::fields(
      json::field("html", &Posted::html), json::field("text", &Posted::text),
      json::field("flush", &Posted::flush), json::field("files", &Posted::files).omit_empty(),
      json::field("caret", &Posted::caret).omit_empty(),
      json::field("swapped", &Posted::swapped).omit_empty());
};

// What the window does with a change message, given the number of the flush request it waits for.
struct PostedRoute {
  // The text to set as the web node's value; none when the message is to be ignored whole.
  std::optional<std::string> value;
  // The message answers the pending flush request, which is then done.
  bool answers = false;
};

// A change message while a flush may be pending: the answer to the pending request completes it;
// an answer to no request or to another one is ignored; any other message is echoed, or, while a
// request is pending, renews that request with the page's latest HTML so that it stays in force,
// with the signature swap `swap` when one still waits for the page. `payload` is the message's
// text as received.
PostedRoute route_posted(const Posted& posted, std::string_view payload,
                         std::optional<std::uint64_t> pending,
                         std::optional<SignatureSwap> swap = std::nullopt);

}  // namespace zarno::compose
