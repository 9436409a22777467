#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/list_rows.hpp"
#include "model/src/workflow_response.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/people.hpp"
#include "server/src/api/read_records.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/spaces_views.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/rules.hpp"
#include "server/src/bucket/settings.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/client/api_error.hpp"
#include "src/client/application.hpp"
#include "src/client/http_response.hpp"
#include "src/client/invoke.hpp"
#include "src/client/paths.hpp"
#include "src/client/records.hpp"
#include "src/text/rule_records.hpp"

// The desktop's client of the mail API: every window's request goes through it to the embedded
// server of this process or to the hosted service.
namespace zarno::client {

template <class T>
using ApiResult = std::expected<T, ApiError>;

enum class Method { get, post, patch, put, del };

// "GET", "POST", "PATCH", "PUT" or "DELETE".
std::string_view method_name(Method method);

// The result of a request whose reply carries nothing: read from JSON null only.
struct Empty {
  bool operator==(const Empty&) const = default;
};

// An accepted reply as one JSON value, before it is read as the caller's type. `empty` marks an
// accepted 204, whose value is null and whose reading failure carries no path.
struct Reply {
  std::string path;
  json::Value value;
  bool empty = false;
};

// The rows of a search and the hosted rows to keep with them for the next read of the same list.
// `cut` when a search ran past its time and was stopped: the rows are what it found before.
struct SearchRows {
  std::vector<model::ViewMessage> rows;
  std::vector<model::ViewMessage> remote;
  bool cut = false;
};

// A handle on the API: the window's command channel and the application state, and no state of
// its own, so it is made on demand and copied freely. A request borrows the client for its whole
// run; the application state must outlive it. Requests may run on any task, many at once.
class Client {
 public:
  Client(std::shared_ptr<Invoke> invoker, Application& app)
      : invoker_(std::move(invoker)), app_(&app) {}

  Application& app() const { return *app_; }

  // One request, its reply read as T: a record, a list, a map by name, `Binary`, `Empty` or free
  // JSON. The path begins with "/" and has its data segments percent-encoded already. With
  // `forced` the call goes to the hosted service whatever the path; with `binary` the reply is
  // wanted as bytes (T is then `Binary`). A sign-out before the reply is used gives Cancelled.
  template <class T>
  async::Task<ApiResult<T>> request(std::string path, Method method,
                                    std::optional<json::Value> body = std::nullopt,
                                    bool forced = false, bool binary = false) const {
    auto reply = co_await fetch(std::move(path), method, std::move(body), forced, binary);
    if (!reply) co_return std::unexpected(std::move(reply).error());
    co_return decode<T>(*std::move(reply));
  }

  // A request whose body is a record, written as JSON.
  template <class T, class Body>
  async::Task<ApiResult<T>> json(Method method, std::string path, const Body& body,
                                 bool forced = false) const {
    return request<T>(std::move(path), method, json::to_value(body), forced);
  }

  // True when the call goes to the hosted service, false for the embedded server: forced calls
  // go hosted; a signed-out device, a missing engine or a ready local copy keep calls local, and
  // so do the device's own paths (its sync status, action queue, storage and replica state).
  // Reads the application state only.
  bool source(bool forced, std::string_view path) const;

  // Runs a framework command through the window and waits for its answer.
  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) const;

  // The memberships of the signed-in person, always from the hosted service, without waiting for
  // the workspace to be initialised (that initialisation calls this). A 401 or 403 is Refused.
  async::Task<ApiResult<WorkspacesResponse>> workspaces() const;

  // Ends the session on this device: forgets the workspace copies, clears the stored sign-in and
  // resets the application to its signed-out state, which holds even when the result is an error.
  async::Task<ApiResult<void>> end_session() const;
  // The user's sign-out: withdraws the device's push registration from the hosted service (at
  // most 2 seconds, its outcome ignored), then ends the session unless another task ended it
  // meanwhile.
  async::Task<ApiResult<void>> sign_out() const;
  // Deletes the person's account on the hosted service, then signs out as `sign_out` does.
  async::Task<ApiResult<void>> delete_me() const;

  // Operations with fixed requests; ids are percent-encoded here.
  async::Task<ApiResult<AccountsResponse>> accounts() const;
  async::Task<ApiResult<std::vector<server::action::QueuedAction>>> actions() const;
  async::Task<ApiResult<std::map<std::string, server::ViewCounts>>> all_view_counts() const;
  async::Task<ApiResult<ApplyRuleResponse>> apply_rule(std::string rule,
                                                       ApplyRuleRequest request) const;
  async::Task<ApiResult<std::vector<AssistantActivity>>> assistant_activity(
      std::uint64_t limit, std::uint64_t offset, std::optional<std::string> client) const;
  async::Task<ApiResult<std::map<std::string, std::string>>> assistant_permissions(
      std::string client) const;
  async::Task<ApiResult<server::bucket::Rule>> create_rule(text::RuleRequest request) const;
  async::Task<ApiResult<server::api::OkResponse>> delete_rule(std::string rule) const;
  async::Task<ApiResult<std::vector<server::bucket::Draft>>> drafts() const;
  async::Task<ApiResult<server::api::OkResponse>> drop_draft(std::string draft) const;
  async::Task<ApiResult<server::api::ThreadResponse>> hydrate_thread(std::string thread) const;
  async::Task<ApiResult<IdentitiesResponse>> identities() const;
  async::Task<ApiResult<server::api::OkResponse>> mark_thread_seen(std::string thread) const;
  async::Task<ApiResult<server::api::MessageDetailResponse>> message(std::string message) const;
  async::Task<ApiResult<server::api::OkResponse>> move_to_state(
      server::api::StateRequest request) const;
  async::Task<ApiResult<Binary>> part(std::string message, std::string part) const;
  async::Task<ApiResult<Empty>> remove_assistant(std::string client) const;
  async::Task<ApiResult<server::bucket::Rule>> replace_rule(std::string rule,
                                                            text::RuleRequest request) const;
  async::Task<ApiResult<std::vector<server::bucket::Rule>>> rules() const;
  async::Task<ApiResult<server::bucket::Settings>> settings() const;
  async::Task<ApiResult<std::optional<std::string>>> start_space() const;
  async::Task<ApiResult<server::SyncSnapshot>> sync() const;
  async::Task<ApiResult<server::api::ThreadResponse>> thread(std::string thread) const;
  async::Task<ApiResult<server::bucket::Settings>> update_settings(json::Value prefs) const;
  async::Task<ApiResult<WriteBackResponse>> write_back(std::string message, std::string verb,
                                                       CommitRequest request) const;

  // The settings window's configuration requests. People, the workspace's name, views, spaces
  // and assistants are always asked of the hosted service, and so are the deletions of accounts
  // and identities; storage stays with the local copy.
  // The role is sent as given; the service refuses a word it does not know.
  async::Task<ApiResult<server::api::PeopleResponse>> invite_person(std::string email,
                                                                    std::string role) const;
  async::Task<ApiResult<server::api::PeopleResponse>> change_role(std::string person,
                                                                  std::string role) const;
  async::Task<ApiResult<server::api::PeopleResponse>> remove_person(std::string person) const;
  async::Task<ApiResult<WorkspacesResponse>> rename_workspace(std::string name) const;
  async::Task<ApiResult<server::AccountResponse>> create_account(
      server::api::CreateAccountRequest request) const;
  async::Task<ApiResult<server::AccountResponse>> patch_account(
      std::string name, server::api::PatchAccountRequest request) const;
  async::Task<ApiResult<server::api::OkResponse>> delete_account(std::string name) const;
  async::Task<ApiResult<server::IdentityRecord>> create_identity(
      std::string account, server::api::CreateIdentityRequest request) const;
  async::Task<ApiResult<server::IdentityRecord>> patch_identity(
      std::string identity, server::api::PatchIdentityRequest request) const;
  async::Task<ApiResult<server::api::OkResponse>> delete_identity(std::string identity) const;
  async::Task<ApiResult<model::WorkflowResponse>> add_view(server::api::ViewRequest request) const;
  async::Task<ApiResult<model::WorkflowResponse>> rename_view(
      std::string view, server::api::ViewRequest request) const;
  async::Task<ApiResult<model::WorkflowResponse>> delete_view(std::string view) const;
  async::Task<ApiResult<model::WorkflowResponse>> add_space(
      server::api::SpaceRequest request) const;
  async::Task<ApiResult<model::WorkflowResponse>> rename_space(
      std::string space, server::api::SpaceRequest request) const;
  async::Task<ApiResult<model::WorkflowResponse>> delete_space(std::string space) const;
  async::Task<ApiResult<server::StorageUsage>> storage() const;
  async::Task<ApiResult<server::StorageUsage>> clear_bodies() const;
  async::Task<ApiResult<server::StorageUsage>> clear_attachments() const;
  async::Task<ApiResult<AssistantsResponse>> assistants() const;
  async::Task<ApiResult<std::map<std::string, std::string>>> set_assistant_permissions(
      std::string client, std::map<std::string, std::string> permissions) const;
  async::Task<ApiResult<AssistantActivity>> undo_activity(std::int64_t activity) const;

  // The list reads. Pages are requested one after another; `on_page` sees the rows read so far
  // after each page, so the window can paint them at once, and copies what it keeps of them. It
  // answers whether the read goes on: a reader that no longer wants the list (newer words were
  // typed) ends it there, with the rows read so far, instead of reading pages nobody will see. A
  // failing page fails the read.
  template <class Row>
  using OnPage = std::function<bool(const std::vector<Row>&)>;

  // Every row of a paged list, its target chosen once for all its pages. Pages of 500 rows are
  // read while they come back full, or with `by_total` while the offset is below the total. A
  // search page that says it was cut is the last, and sets `cut`.
  template <class Page>
  async::Task<ApiResult<decltype(Page::rows)>> windows(
      std::string path, bool by_total, OnPage<typename decltype(Page::rows)::value_type> on_page,
      std::size_t first_limit = kPageLimit, bool* cut = nullptr) const {
    using Rows = decltype(Page::rows);
    const bool hosted = source(false, path);
    std::optional<Rows> rows;
    std::set<std::string> seen;
    std::uint64_t offset = 0;
    std::size_t limit = first_limit;
    for (;;) {
      auto page =
          co_await request<Page>(paged(path, offset, limit), Method::get, std::nullopt, hosted);
      if (!page) co_return std::unexpected(std::move(page).error());
      // A search that ran past its time was stopped: its page is the last, with what it found.
      bool stopped = false;
      if constexpr (requires { page->cut; }) stopped = page->cut;
      if (stopped && cut) *cut = true;
      const auto total = page_total(*page);
      if (total && *total < 0)
        co_return std::unexpected(ApiError::message(std::string(kNegativeTotal)));
      const auto count = page->rows.size();
      drop_seen(seen, page->rows);
      append_rows(rows, std::move(page->rows));
      if ((on_page && !on_page(*rows)) || stopped) co_return *std::move(rows);
      offset += limit;
      if (!more_pages(by_total, total, offset, count, limit)) co_return *std::move(rows);
      limit = kPageLimit;
    }
  }

  // A view's conversations, narrowed by the words and in the given order, the first 40 early.
  async::Task<ApiResult<std::vector<model::ViewMessage>>> view_in(
      std::string view, std::string words, std::optional<std::string> order,
      OnPage<model::ViewMessage> on_page) const;
  async::Task<ApiResult<std::vector<model::FileRow>>> files(std::string words,
                                                            OnPage<model::FileRow> on_page) const;
  async::Task<ApiResult<std::vector<model::ViewMessage>>> screened_out(
      std::string words, OnPage<model::ViewMessage> on_page) const;
  // The local search, and with `augment` the hosted one too, merged hosted first; a failing
  // hosted part keeps what it gathered with `kept_remote` and is not reported; a part that ran
  // past its time gives what it found before and marks the rows cut. `on_page` also
  // says whether the hosted part is under way, and answers whether the search goes on.
  async::Task<ApiResult<SearchRows>> search(
      std::string query, std::string words, bool augment,
      std::vector<model::ViewMessage> kept_remote,
      std::function<bool(std::vector<model::ViewMessage>, bool augmenting)> on_page) const;
  // A number taken from one page of a list read at offset 0 with room for one row.
  async::Task<ApiResult<std::int64_t>> counted(
      std::string path, std::function<std::int64_t(const server::api::ViewPage&)> count) const;
  // How many senders' mail is screened out.
  async::Task<ApiResult<std::int64_t>> screened_out_count() const;

  static constexpr std::size_t kPageLimit = 500;
  static constexpr std::string_view kNegativeTotal = "a list returned a negative total";

 private:
  // The pipeline: every step of a request up to an accepted reply as one JSON value.
  async::Task<ApiResult<Reply>> fetch(std::string path, Method method,
                                      std::optional<json::Value> body, bool forced,
                                      bool binary) const;

  template <class T>
  static ApiResult<T> decode(Reply reply) {
    Result<T> read = read_reply<T>(reply.value);
    if (!read) return std::unexpected(unreadable(reply, read.error()));
    return *std::move(read);
  }

  template <class T>
  static Result<T> read_reply(const json::Value& value) {
    if constexpr (std::is_same_v<T, Empty>) {
      return read_empty(value);
    } else {
      return json::from_value<T>(value);
    }
  }

  static Result<Empty> read_empty(const json::Value& value);
  static ApiError unreadable(const Reply& reply, const Error& error);

  template <class Page>
  static std::optional<std::int64_t> page_total(const Page& page) {
    return page.total;
  }

  std::shared_ptr<Invoke> invoker_;
  Application* app_;
};

}  // namespace zarno::client
