#include "server/src/workspaces/data_folder.hpp"

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"

namespace zarno::server {

Result<void> protect_data_folder(const std::filesystem::path& root) {
  TRY(context(files::make_private_folder(root), "create the data folder"));
  for (const auto& path : TRY(context(files::keep_private_tree(root), "protect the data folder"))) {
    log::warn("data folder", "others could read this; it is now its owner's alone",
              {{"path", path.string()}});
  }
  // A folder that cannot be written stops the start here, with its reason, rather than at the
  // first store that fails to open.
  return files::check_writable(root);
}

}  // namespace zarno::server
