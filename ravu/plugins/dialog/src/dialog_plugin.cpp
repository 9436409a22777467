#include "ravu/plugins/dialog/src/dialog_plugin.hpp"

#include <csignal>
#include <filesystem>
#include <format>
#include <optional>
#include <string>

#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/child_process.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/matching.hpp"
#include "ravu/core/security/scope_paths.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::plugins::dialog {
namespace {

constexpr std::string_view open_shape =
    "Invalid arguments: expected { title?: string | null; directory?: boolean | null; multiple?: "
    "boolean | null; source?: \"files\" | \"photos\" | \"camera\" | null }";
constexpr std::string_view save_shape =
    "Invalid arguments: expected { title?: string | null; defaultPath?: string | null }";
constexpr std::string_view message_shape =
    "Invalid arguments: expected { title?: string | null; message: string; kind?: string | null }";

constexpr std::size_t output_limit = 1'048'576;

using Args = std::vector<std::string>;

using runtime::refuse;

// The arguments of one command: an object, or null for all fields absent.
class Arguments {
 public:
  Arguments(const json::Value& value, std::string_view shape) : value_(value), shape_(shape) {}

  std::expected<void, std::string> check() const {
    if (!value_.is_object() && !value_.is_null()) return refuse(shape_);
    return {};
  }
  std::expected<std::optional<std::string>, std::string> optional_string(
      std::string_view key) const {
    const auto* found = field(key);
    if (found == nullptr || found->is_null()) return std::nullopt;
    if (!found->is_string()) return refuse(shape_);
    return std::string(found->get_string());
  }
  std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const {
    const auto* found = field(key);
    if (found == nullptr || found->is_null()) return std::nullopt;
    if (!found->is_bool()) return refuse(open_shape);
    return found->get_bool();
  }
  std::expected<std::string, std::string> required_string(std::string_view key) const {
    auto found = plugin::required_string(value_, key, shape_);
    if (!found) return std::unexpected(found.error());
    return std::string(*found);
  }

 private:
  const json::Value* field(std::string_view key) const {
    const auto* object = value_.if_object();
    return object != nullptr ? object->if_contains(key) : nullptr;
  }
  const json::Value& value_;
  std::string_view shape_;
};

// zenity's answer: null when dismissed, else the chosen text, split into lines for several.
runtime::CommandResult parse_output(std::string_view output, bool several) {
  if (!platform::utf8::valid(output)) return refuse("Dialog output is not valid UTF-8");
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.remove_suffix(1);
  }
  if (output.empty()) return json::Value(nullptr);
  if (!several) return json::Value(output);
  json::Array lines;
  while (true) {
    const auto end = output.find('\n');
    auto line = output.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return json::Value(std::move(lines));
}

// The dialog belongs to the window that asked for it, from its start until it has been waited
// for: it opens in front of it, with the keyboard, holds the window's keys, and is ended when
// the window closes first.
class Adoption {
 public:
  Adoption() : host_(runtime::current_window_host()) {}
  Adoption(const Adoption&) = delete;
  Adoption& operator=(const Adoption&) = delete;
  ~Adoption() {
    if (child_) host_->release_child_window(child_->pid());
  }

  process::Started started() {
    if (!host_) return {};
    return [this](int pid) {
      child_ = std::make_shared<process::Child>(pid);
      host_->adopt_child_window(child_);
    };
  }
  // Whether the window, closing first, asked the dialog to end.
  bool ended_by_window() const { return child_ && child_->asked_to_end(); }
  // The dialog is drawn in the colour scheme that its window shows. A scheme of the program's
  // own is told through the toolkit's variable for it; one that follows the desktop's needs
  // nothing, as the dialog follows the desktop too.
  process::Environment scheme() const {
    if (!host_) return {};
    switch (host_->get_theme()) {
      case runtime::Theme::light: return {{"ADW_DEBUG_COLOR_SCHEME", "prefer-light"}};
      case runtime::Theme::dark: return {{"ADW_DEBUG_COLOR_SCHEME", "prefer-dark"}};
      case runtime::Theme::system: break;
    }
    return {};
  }

 private:
  std::shared_ptr<runtime::WindowHost> host_;
  std::shared_ptr<process::Child> child_;
};

runtime::CommandResult run(const Args& arguments, bool several) {
  Adoption adoption;
  const auto ran = process::run_capturing("zenity", arguments, output_limit, adoption.started(),
                                          adoption.scheme());
  if (!ran) return refuse("Failed to spawn dialog process: " + ran.error().full());
  if (ran->output.size() > output_limit || ran->errors.size() > output_limit) {
    return refuse("Failed to spawn dialog process: output exceeded 1 MiB");
  }
  // Ended by its window's closing: dismissed, as when closed from its title bar. A signal from
  // anywhere else is a failure.
  if (ran->status.signal == SIGTERM && adoption.ended_by_window()) return json::Value(nullptr);
  if (ran->status.signal) return refuse("Dialog process terminated abnormally");
  if (!ran->status.success()) return json::Value(nullptr);
  return parse_output(ran->output, several);
}

// Grants the picked files to the calling window, for writing when `write`, and gives the result
// back as zenity printed it. Nothing is granted unless every path resolves.
runtime::CommandResult grant_file_selection(json::Value result, bool write) {
  if (result.is_null()) return result;
  json::Array items;
  if (result.is_string()) {
    items.push_back(result);
  } else if (result.is_array() && !write) {
    items = result.get_array();
  } else {
    return refuse("Invalid dialog file selection");
  }
  const auto caller = runtime::current_security_context();
  if (!caller || !caller->security) return refuse("Missing dialog security context");
  std::vector<std::string> resolved;
  for (const auto& item : items) {
    if (!item.is_string()) return refuse("Cannot resolve dialog file selection");
    const std::string_view path = item.get_string();
    if (!path.starts_with('/') || security::contains_traversal_component(path)) {
      return refuse("Cannot resolve dialog file selection");
    }
    const auto canonical =
        security::resolve_path_for_scope(std::filesystem::path(std::string(path)));
    if (!canonical || !platform::utf8::valid(canonical->string())) {
      return refuse("Cannot resolve dialog file selection");
    }
    resolved.push_back(canonical->string());
  }
  caller->security->grant_dialog_files(
      caller->owner, write ? security::DialogFileAccess::write : security::DialogFileAccess::read,
      resolved);
  return result;
}

}  // namespace

runtime::CommandResult open(const json::Value& value) {
  const Arguments arguments(value, open_shape);
  TRY(arguments.check());
  auto title = TRY(arguments.optional_string("title"));
  auto directory = TRY(arguments.optional_bool("directory"));
  auto multiple = TRY(arguments.optional_bool("multiple"));
  auto source = TRY(arguments.optional_string("source"));
  const bool folders = directory.value_or(false);
  const bool several = multiple.value_or(false);
  const auto from = source.value_or("files");
  if (!folders && (from == "photos" || from == "camera")) {
    return refuse(std::format("dialog:open source \"{}\" is only available on iOS", from));
  }
  if (from != "files" || (folders && several)) return refuse(open_shape);

  Args command = {"--file-selection"};
  if (folders) command.emplace_back("--directory");
  if (several) {
    command.emplace_back("--multiple");
    command.emplace_back("--separator=\n");
  }
  command.push_back("--title=" + title.value_or("Open"));
  auto result = run(command, several);
  if (!result || folders) return result;
  return grant_file_selection(*std::move(result), false);
}

runtime::CommandResult save(const json::Value& value) {
  const Arguments arguments(value, save_shape);
  TRY(arguments.check());
  auto title = TRY(arguments.optional_string("title"));
  auto default_path = TRY(arguments.optional_string("defaultPath"));
  Args command = {"--file-selection", "--save", "--title=" + title.value_or("Save")};
  if (default_path) command.push_back("--filename=" + *default_path);
  auto result = run(command, false);
  if (!result) return result;
  return grant_file_selection(*std::move(result), true);
}

runtime::CommandResult message(const json::Value& value) {
  const Arguments arguments(value, message_shape);
  TRY(arguments.check());
  auto title = TRY(arguments.optional_string("title"));
  auto text = TRY(arguments.required_string("message"));
  auto kind = TRY(arguments.optional_string("kind"));
  const auto level = kind == "error" ? "--error" : kind == "warning" ? "--warning" : "--info";
  const Args command = {level, "--title=" + title.value_or("Message"), "--text=" + text};
  if (!run(command, false)) return refuse("Failed to show dialog");
  return json::Value(nullptr);
}

runtime::CommandResult ask_or_confirm(const json::Value& value) {
  const Arguments arguments(value, message_shape);
  TRY(arguments.check());
  auto title = TRY(arguments.optional_string("title"));
  auto text = TRY(arguments.required_string("message"));
  auto kind = TRY(arguments.optional_string("kind"));
  (void)kind;  // checked, but a question looks the same whatever its kind
  const Args command = {"--question", "--title=" + title.value_or("Confirm"), "--text=" + text};
  Adoption adoption;
  const auto status =
      process::run_silently("zenity", command, adoption.started(), adoption.scheme());
  return json::Value(status && status->success());
}

std::vector<plugin::AsyncCommandDescriptor> DialogPlugin::async_commands() const {
  return {
      plugin::blocking_command("dialog:open", "dialog:allow-open", open),
      plugin::blocking_command("dialog:save", "dialog:allow-save", save),
      plugin::blocking_command("dialog:message", "dialog:allow-message", message),
      plugin::blocking_command("dialog:ask", "dialog:allow-ask", ask_or_confirm),
      plugin::blocking_command("dialog:confirm", "dialog:allow-ask", ask_or_confirm),
  };
}

std::vector<capability::PermissionDescriptor> DialogPlugin::permissions() const {
  using plugin::permission;
  return {
      permission("dialog:allow-open", "Allows opening file/folder picker dialogs", {"dialog:open"},
                 {}),
      permission("dialog:allow-save", "Allows opening save dialogs", {"dialog:save"}, {}),
      permission("dialog:allow-message", "Allows showing message box dialogs", {"dialog:message"},
                 {}),
      permission("dialog:allow-ask", "Allows showing confirmation/ask dialogs",
                 {"dialog:ask", "dialog:confirm"}, {}),
      permission("dialog:deny-open", "Denies file/folder picker dialogs", {}, {"dialog:open"}),
  };
}

}  // namespace ravu::plugins::dialog
