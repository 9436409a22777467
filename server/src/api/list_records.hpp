#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/src/list_rows.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::server::api {

// One page of a view's conversations and the view's total after the filter, over all pages.
struct ViewPage {
  std::vector<model::ViewMessage> rows;
  std::int64_t total = 0;
  // The filtered read ran past its time and was stopped: no rows, a total of 0. Written only
  // when true.
  bool cut = false;

  static constexpr auto fields =
      json::fields(json::field("rows", &ViewPage::rows), json::field("total", &ViewPage::total),
                   json::field("cut", &ViewPage::cut).omit_empty());
};

// One page of search results for the term; `total` is left out when the search cannot be
// counted.
struct SearchResponse {
  std::string query;
  std::vector<model::ViewMessage> rows;
  std::optional<std::int64_t> total;
  // The search ran past its time and was stopped: no rows, no count. Written only when true.
  bool cut = false;

  static constexpr auto fields = json::fields(
      json::field("query", &SearchResponse::query), json::field("rows", &SearchResponse::rows),
      json::field("total", &SearchResponse::total).omit_empty(),
      json::field("cut", &SearchResponse::cut).omit_empty());
};

// One page of the attachments of the files view, and how many match over all pages.
struct FilesResponse {
  std::vector<model::FileRow> rows;
  std::int64_t total = 0;
  // As a view page's.
  bool cut = false;

  static constexpr auto fields = json::fields(json::field("rows", &FilesResponse::rows),
                                              json::field("total", &FilesResponse::total),
                                              json::field("cut", &FilesResponse::cut).omit_empty());
};

// Every tag in use, in ascending order, placement tags left out.
struct TagsResponse {
  std::vector<std::string> tags;

  static constexpr auto fields = json::fields(json::field("tags", &TagsResponse::tags));
};

}  // namespace zarno::server::api
