#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"

namespace zarno::model {

// The SQL of the file list. Every function here is pure; any thread may call them.

// The kind unchanged when it is one of "document", "image", "archive" and "other" (exact case);
// no kind stays none. Callers check a kind with it before they pass it to the functions below.
Result<std::optional<std::string>> files_kind(std::optional<std::string_view> kind);

// The SQL expression, over the attachment `a`, that gives its file kind from its content type
// and the extension of its file name.
std::string files_kind_sql();

// The FROM and WHERE text of the file list: the attachments of the files view's members, inline
// parts with a content id left out, narrowed by a case-insensitive substring of the file name,
// sender, subject, account or content type (parameter ?1, the trimmed text) and by a kind.
SqlQuery files_source(std::string_view text, const std::optional<std::string>& kind);

// One page of the file list in the 11 columns of a file row: newest message first, undated last,
// then by message id and by numeric part id.
SqlQuery files_window(std::string_view text, const std::optional<std::string>& kind,
                      std::uint32_t offset, std::uint32_t limit);

// The number of rows of the file list; with no kind and a blank text, the stored count.
SqlQuery files_count(std::string_view text, const std::optional<std::string>& kind);

}  // namespace zarno::model
