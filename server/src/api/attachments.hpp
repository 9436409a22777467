#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"
#include "server/src/normalize/normalized_message.hpp"

namespace zarno::server::api {

// The download answer of an attachment's bytes: the content type when it is a valid header value
// (else "application/octet-stream"), "nosniff", and a "content-disposition" of "attachment" with
// the file name in an ASCII form and, for a name beyond ASCII, its UTF-8 form percent-encoded.
// Pure.
http::Response attachment_response(std::string body, const Attachment& attachment,
                                   std::string_view content_type);

// The value of "content-disposition" for a download of a file of that name. Pure.
std::string download_disposition(const std::optional<std::string>& filename);

// The attachment whose part id is the requested text, byte for byte. Pure.
std::optional<Attachment> find_attachment(std::vector<Attachment> attachments,
                                          std::string_view part_id);

// The bytes of one attachment of a stored message with its stored row and the media type to
// announce them with.
struct DownloadedAttachment {
  std::string bytes;
  Attachment attachment;
  std::string content_type;
};

// The bytes of one attachment, from those the workspace's bucket has retained; runs on the
// caller's task. Bytes the copy does not hold come, on a copy that mirrors no hosted workspace,
// from the raw message at the account's provider (fetched again each time, with the part's own
// media type; 400 "could not parse fetched message" when it cannot be read, 404 when it has no
// such part); on a mirroring copy, from its hosted service once, and are kept, a failed fetch
// being answered 503 "content_unavailable".
http::Task<ApiResult<DownloadedAttachment>> fetch_attachment(ApiState state, Workspace workspace,
                                                             std::string message_id,
                                                             std::string part_id);

// GET /messages/{message_id}/attachments/{part_id}: an attachment's bytes, as `download` answers.
http::Task<http::Response> get_attachment(ApiState state, http::Request request);

}  // namespace zarno::server::api
