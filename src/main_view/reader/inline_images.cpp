/*
 * Turns the `cid:` images of a conversation's HTML bodies into `data:` addresses that carry the
 * image bytes themselves. Each non-empty body goes through inline_message, which matches its
 * references to that message's attachments and fetches the parts one by one, and the result then
 * gets its word breaks. The finished HTML is kept by message id beside the untouched response.
 */
#include "src/main_view/reader/inline_images.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "src/main_view/reader/word_breaks.hpp"
#include "src/text/message_images.hpp"

namespace zarno::main_view::reader {
namespace {

bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

bool token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, token_char); }

const server::api::AttachmentResponse* named_part(
    const std::vector<server::api::AttachmentResponse>& parts, std::string_view cid) {
  for (const auto& part : parts) {
    // Both sides are compared in their bare form, so the way either was written around the id does
    // not matter. When two parts share an id, the first one wins.
    if (part.content_id && text::bare_cid(*part.content_id) == cid) return &part;
  }
  return nullptr;
}

async::Task<std::string> inline_message(std::string message_id, std::string html,
                                        std::vector<server::api::AttachmentResponse> parts,
                                        client::Client client) {
  for (const auto& source : text::cid_sources(html)) {
    const auto* part = named_part(parts, text::bare_cid(source));
    if (!part) continue;
    auto bytes = co_await client.part(message_id, part->part_id);
    if (!bytes) continue;
    // The content type comes from the message and lands inside a quoted attribute; data_type lets
    // no quote or space through that could end it early.
    const auto replacement =
        "src=\"data:" + data_type(part->content_type) + ";base64," + bytes->base64 + "\"";
    html = text::replace_cid_source(html, source, replacement);
  }
  co_return html;
}

}  // namespace

std::string data_type(std::string_view content_type) {
  // For example, "image/svg+xml" is kept, while "image/png; name=a" falls back because ";", " "
  // and "=" are not token characters.
  const auto slash = content_type.find('/');
  if (slash != std::string_view::npos && token(content_type.substr(0, slash)) &&
      token(content_type.substr(slash + 1))) {
    return std::string(content_type);
  }
  return "application/octet-stream";
}

async::Task<Thread> with_inline_images(server::api::ThreadResponse response, std::string id,
                                       client::Client client) {
  Thread thread{.id = std::move(id), .response = std::move(response), .inline_html = {}};
  for (const auto& message : thread.response.messages) {
    // A message without HTML gets no entry in `inline_html`.
    if (!message.body_html || message.body_html->empty()) continue;
    thread.inline_html[message.message_id] = with_word_breaks(co_await inline_message(
        message.message_id, *message.body_html, message.attachments, client));
  }
  co_return thread;
}

}  // namespace zarno::main_view::reader
