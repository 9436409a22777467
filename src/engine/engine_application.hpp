#pragma once

#include <memory>

#include "src/client/application.hpp"
#include "src/engine/app.hpp"

namespace zarno::app {

// The application state of this process and the engine behind it, as the API client reads them.
// The shared `App` outlives the adapter; any thread may use it.
class EngineApplication final : public client::Application {
 public:
  explicit EngineApplication(std::shared_ptr<App> app) : app_(std::move(app)) {}

  std::shared_ptr<server::DeviceSession> device_session() const override {
    return app_->device_session();
  }
  bool signed_in() const override;
  std::string remote_token() const override;
  std::string hosted_base() const override;
  std::string local_base() const override;
  std::string local_token() const override;
  std::optional<std::string> selected_workspace_id() const override;
  bool has_local_router() const override;
  async::Task<std::expected<client::HttpResponse, std::string>> local_request(
      std::string method, std::string path, std::optional<std::string> body, bool binary) override;
  bool has_workspace_copies() const override;
  bool copy_ready() const override;
  void signal_session_ended() override;
  void retain_thread(std::uint64_t generation, std::optional<std::string> workspace,
                     server::api::ThreadResponse thread) override;
  async::Task<Result<void>> end_copies_session() override;
  async::Task<std::expected<void, client::ApiError>> initialize_workspace(
      client::Client client) override;
  void clear_ended_session() override;

 private:
  std::shared_ptr<App> app_;
};

}  // namespace zarno::app
