#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// The query of an attachment's readable form: where the page starts and how long it may be.
struct AttachmentContentQuery {
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> limit;

  static constexpr auto fields = json::fields(
      json::field("offset", &AttachmentContentQuery::offset)
          .defaulted()
          .described("Offset in Unicode scalar values in the decoded text. Starts at zero."),
      json::field("limit", &AttachmentContentQuery::limit)
          .described("Maximum characters in this text page, up to 131072. Defaults to 131072."));
};

// An image as its media type and its bytes in padded standard Base64.
struct AttachmentImageData {
  std::string mime;
  std::string data;

  static constexpr auto fields = json::fields(json::field("mime", &AttachmentImageData::mime),
                                              json::field("data", &AttachmentImageData::data));
};

struct AttachmentImage {
  AttachmentImageData image;

  static constexpr auto fields = json::fields(json::field("$image", &AttachmentImage::image));
};

// What each kind of readable form carries beside the attachment's name, type and size.
struct TextPage {
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
  std::string text;
  // Where the next page starts; none when this page reaches the end.
  std::optional<std::uint64_t> next_offset;

  static constexpr auto fields = json::fields(
      json::field("filename", &TextPage::filename),
      json::field("content_type", &TextPage::content_type), json::field("size", &TextPage::size),
      json::field("text", &TextPage::text), json::field("next_offset", &TextPage::next_offset));
};

struct ImagePage {
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
  AttachmentImage image;

  static constexpr auto fields =
      json::fields(json::field("filename", &ImagePage::filename),
                   json::field("content_type", &ImagePage::content_type),
                   json::field("size", &ImagePage::size), json::field("image", &ImagePage::image));
};

struct UnsupportedPage {
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
  std::string message;

  static constexpr auto fields =
      json::fields(json::field("filename", &UnsupportedPage::filename),
                   json::field("content_type", &UnsupportedPage::content_type),
                   json::field("size", &UnsupportedPage::size),
                   json::field("message", &UnsupportedPage::message));
};

// The readable form of one attachment, told apart by "kind": a page of its text, an image, or a
// sentence saying that it cannot be read here.
struct AttachmentContent {
  std::variant<TextPage, ImagePage, UnsupportedPage> content;

  static constexpr auto variants =
      json::tagged_inside("kind", &AttachmentContent::content, {"text", "image", "unsupported"});
};

// The page of up to `limit` Unicode scalar values of the UTF-8 text from scalar `offset`, and
// where the next page starts when any text is left. Pure.
std::pair<std::string, std::optional<std::uint64_t>> text_page(std::string_view text,
                                                               std::uint64_t offset,
                                                               std::uint64_t limit);

// GET /messages/{message_id}/attachments/{part_id}/content: a page of an attachment's text (PDF
// text included), the attachment as an image, or why it cannot be read, within 1 MiB.
http::Task<http::Response> get_attachment_content(ApiState state, http::Request request);

}  // namespace zarno::server::api
