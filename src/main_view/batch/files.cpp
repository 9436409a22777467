/*
 * Fetches an attachment and either opens it from a private temporary folder or saves it where the
 * person chooses. Both ways make a file name with safe_filename and write the base64 text through
 * the window's commands. Before opening, the folder is checked, then the file written, and only
 * then is the desktop asked to open it. A step that fails ends the coroutine with its error, and
 * what was written by then stays on disk.
 */
#include "src/main_view/batch/files.hpp"

#include <cerrno>
#include <expected>
#include <filesystem>
#include <format>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "src/text/files.hpp"

namespace zarno::main_view::files {
namespace {

using client::ApiError;
using client::ApiResult;

std::unexpected<ApiError> failed(std::string text) {
  return std::unexpected(ApiError::message(std::move(text)));
}

// Lifts the error text of a window command into an ApiError, so that callers can pass it on as
// their own result.
async::Task<ApiResult<json::Value>> command(client::Client client, std::string name,
                                            json::Object arguments) {
  auto answer = co_await client.invoke(std::move(name), std::move(arguments));
  if (!answer) co_return failed(std::move(answer).error());
  co_return *std::move(answer);
}

async::Task<ApiResult<void>> write(client::Client client, std::string path, std::string base64) {
  auto written =
      co_await command(client, "fs:write_binary", {{"path", path}, {"base64", std::move(base64)}});
  if (!written) co_return std::unexpected(std::move(written).error());
  co_return ApiResult<void>();
}

// Where the save dialog starts: the person's downloads folder as their desktop names it, else
// their home folder; never the folder that the program happened to be started in.
std::string save_folder() {
  // With an error code is_directory does not throw; a folder it cannot examine counts as missing,
  // and the home folder is used.
  std::error_code error;
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      downloads != nullptr && std::filesystem::is_directory(downloads, error)) {
    return downloads;
  }
  return g_get_home_dir();
}

// Trailing slashes go first, so "/tmp" and "/tmp/" both give "/tmp/zarno".
std::string temp_folder(std::string_view directory) {
  while (directory.ends_with('/')) directory.remove_suffix(1);
  return std::string(directory) + "/zarno";
}

}  // namespace

Result<void> private_folder(const std::string& path) {
  // An existing entry is no error yet: the checks below decide whether it may be used.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(os_error(errno).context(path));
  }
  // The checks work on an open descriptor, so owner and mode are read and set on the same folder
  // even if the path is changed meanwhile. O_NOFOLLOW refuses a link as the last part of the path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, because building the message could overwrite errno.
    const int number = errno;
    if (number == ELOOP || number == ENOTDIR) return fail(path + " is not a folder of its own");
    return fail(os_error(number).context(path));
  }
  // Closes the descriptor on every return below. The returned error is built before this
  // destructor runs, so close cannot change the errno it reports.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status{};
  if (::fstat(fd, &status) != 0) return fail(os_error(errno).context(path));
  if (status.st_uid != ::geteuid()) return fail(path + " belongs to another user");
  // The mask includes the setuid, setgid and sticky bits, so 01700 is also set back to 0700. The
  // owner is checked first, which matters for root, who could change another user's folder.
  if ((status.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    return fail(os_error(errno).context(path));
  }
  return {};
}

async::Task<ApiResult<void>> open(model::FileRow file, client::Client client) {
  auto bytes = co_await client.part(file.message_id, file.part_id);
  if (!bytes) co_return std::unexpected(std::move(bytes).error());
  const auto name = text::safe_filename(file.filename);
  auto directory = co_await command(client, "os:tempdir", {});
  if (!directory) co_return std::unexpected(std::move(directory).error());
  if (!directory->is_string()) co_return failed("os:tempdir returned a non-string");
  const auto folder = temp_folder(directory->get_string());
  // Must come before the write, or the attachment could land in a folder that another user
  // controls.
  if (auto made = private_folder(folder); !made) co_return failed(made.error().full());
  if (auto made = co_await command(client, "fs:mkdir", {{"path", folder}}); !made) {
    co_return std::unexpected(std::move(made).error());
  }
  const auto path = folder + "/" + name;
  if (auto written = co_await write(client, path, std::move(bytes->base64)); !written) {
    co_return written;
  }
  // The desktop found nothing to open it with, or what it started failed: the opener's own words
  // (an exit status) tell a person nothing, so say what happened and what is left to do.
  if (auto opened = co_await command(client, "opener:open", {{"target", path}}); !opened) {
    log::warn("open file", opened.error().text());
    co_return failed(
        std::format("No app on this computer opens \u201c{}\u201d. Save it, then open "
                    "it from your files.",
                    name));
  }
  co_return ApiResult<void>();
}

async::Task<ApiResult<std::string>> save(model::FileRow file, client::Client client) {
  // Fetched before the dialog opens, so a failed download ends here without asking for a place
  // first.
  auto bytes = co_await client.part(file.message_id, file.part_id);
  if (!bytes) co_return std::unexpected(std::move(bytes).error());
  const auto name = text::safe_filename(file.filename);
  auto chosen =
      co_await command(client, "dialog:save",
                       {{"title", "Save attachment"}, {"defaultPath", save_folder() + "/" + name}});
  if (!chosen) co_return std::unexpected(std::move(chosen).error());
  // Anything but a non-empty path counts as a dismissed dialog, which is reported as cancelled and
  // not as a failure.
  if (!chosen->is_string() || chosen->get_string().empty()) {
    co_return std::unexpected(ApiError(ApiError::Cancelled{}));
  }
  std::string path(chosen->get_string());
  if (auto written = co_await write(client, path, std::move(bytes->base64)); !written) {
    co_return std::unexpected(std::move(written).error());
  }
  // Only the last part of the path is returned: "/data/report.pdf" gives "report.pdf".
  co_return std::filesystem::path(path).filename().string();
}

}  // namespace zarno::main_view::files
