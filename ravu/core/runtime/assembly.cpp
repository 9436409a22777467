#include "ravu/core/runtime/assembly.hpp"

namespace ravu::runtime {
namespace {

Result<void> as(AssembleError kind, Result<void> outcome) {
  if (!outcome) return fail(kind, outcome.error().full());
  return {};
}

}  // namespace

std::expected<void, RegisterError> AppCommands::register_sync(std::string name,
                                                              SyncCommand function,
                                                              std::string argument_type,
                                                              std::string result_type) {
  auto recorded = name;
  auto outcome = runtime_.register_sync(std::move(name), std::move(function));
  if (outcome) {
    command_types_.push_back({.name = std::move(recorded),
                              .argument_type = std::move(argument_type),
                              .result_type = std::move(result_type)});
  }
  return outcome;
}

Result<Assembled> assemble_runtime(Runtime& runtime,
                                   std::vector<capability::PermissionDescriptor> descriptors,
                                   std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
                                   AssemblyOptions options) {
  AppCommands app(runtime);
  if (options.register_commands) {
    auto registered = options.register_commands(app);
    if (!registered) {
      return fail(AssembleError::command_registration, std::string(text(registered.error())));
    }
  }

  capability::PermissionRegistry registry;
  TRY(as(AssembleError::capability, registry.add_built_ins()));
  for (auto& descriptor : descriptors) {
    TRY(as(AssembleError::capability, registry.add_descriptor(std::move(descriptor))));
  }
  for (const auto& command : app.command_types()) {
    TRY(as(AssembleError::capability, registry.add_app_command(command.name)));
  }

  plugin::InitContext context(options.application_id, runtime.event_emitter());
  for (auto& plugin : plugins) {
    TRY(as(AssembleError::plugin_registration,
           plugin::register_plugin(runtime, registry, *plugin)));
    auto initialized = plugin->initialize(context);
    if (!initialized) return fail(AssembleError::plugin_initialization, initialized.error());
  }

  auto parsed = capability::parse_capability(options.capability);
  if (!parsed) return fail(AssembleError::capability, parsed.error().full());
  auto security = std::make_shared<security::SecurityManager>();
  TRY(as(
      AssembleError::capability,
      capability::merge_capabilities(*security, std::span(&*parsed, 1), options.platform, registry,
                                     capability::scope_path_resolver(options.application_id))));
  return Assembled{.command_types = std::move(app).take_command_types(),
                   .security = std::move(security),
                   .context = std::move(context)};
}

}  // namespace ravu::runtime
