/*
 * Turns passwords into sealed text and back, using a key loaded on first need and then kept in
 * memory. Sealing may create the key file, while opening never does, so a lost key shows as an
 * error instead of being replaced by a fresh one. The marker at the front of the stored text alone
 * decides whether opening decrypts or returns the text as it is.
 */
#include "server/src/bucket/password_vault.hpp"

#include <cerrno>
#include <format>

#include <unistd.h>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/files.hpp"
#include "platform/src/hex.hpp"

namespace zarno::server::bucket {
namespace {

constexpr std::string_view kMarker = "sealed:v1:";
// Binds each sealed value to its use, so that no other sealed text of the program passes for it.
constexpr std::string_view kAssociated = "zarno account password";

// Puts a new key in place unless another writer got there first; either way the file then holds
// the one key that every writer uses.
Result<void> create_key_file(const std::filesystem::path& key_file) {
  auto key = TRY(crypto::random_bytes(crypto::key_size));
  auto staging = key_file;
  // The random suffix keeps writers racing for the same key from sharing a staging file.
  staging += "." + hex::encode(TRY(crypto::random_bytes(8))) + ".new";
  TRY(files::write_atomic(staging, key, {.mode = 0600}));
  // A hard link fails when the name exists, where a rename would replace a key that passwords are
  // already sealed with.
  const bool linked = ::link(staging.c_str(), key_file.c_str()) == 0;
  // Saved before the removal below, which may change errno.
  const int reason = errno;
  std::error_code ignored;
  std::filesystem::remove(staging, ignored);
  if (!linked && reason != EEXIST) {
    return fail(os_error(reason).context(
        std::format("create the account password key {}", quoted(key_file.string()))));
  }
  return context(files::sync_folder(key_file.parent_path()), "keep the account password key");
}

}  // namespace

PasswordVault PasswordVault::beside(std::string_view bucket_path) {
  if (bucket_path.empty()) return PasswordVault({});
  std::filesystem::path file(bucket_path);
  // Appends to the file name without a separator: "a.db" becomes "a.db-passwords.key".
  file += "-passwords.key";
  return PasswordVault(std::move(file));
}

Result<std::optional<std::string>> PasswordVault::key(bool create) {
  if (key_) return key_;
  if (key_file_.empty()) {
    if (!create) return std::nullopt;
    return fail("account passwords need a bucket file to keep their key beside");
  }
  std::error_code error;
  const bool exists = std::filesystem::exists(key_file_, error);
  // A failed look is not taken for a missing file.
  if (error) {
    return fail(os_error(error.value())
                    .context(std::format("look for the account password key {}",
                                         quoted(key_file_.string()))));
  }
  if (!exists) {
    if (!create) return std::nullopt;
    TRY(create_key_file(key_file_));
  }
  // Read back even after creation, since another writer's key may have won.
  auto key = TRY(context(files::read(key_file_), "read the account password key"));
  // Checked before caching, so a file of the wrong size is never remembered.
  if (key.size() != crypto::key_size) return fail("the account password key is damaged");
  key_ = std::move(key);
  return key_;
}

Result<std::string> PasswordVault::seal(std::string_view password) {
  if (password.empty()) return std::string();
  // Opening must pass the same associated text, or decryption fails.
  auto sealed = TRY(crypto::encrypt(*TRY(key(true)), password, kAssociated));
  return std::string(kMarker) + base64::encode(sealed);
}

bool PasswordVault::sealed(std::string_view stored) { return stored.starts_with(kMarker); }

Result<std::string> PasswordVault::open(std::string_view stored) {
  if (!sealed(stored)) return std::string(stored);
  auto key = TRY(this->key(false));
  if (!key) return fail("a sealed account password has no key file to open it");
  auto sealed = base64::decode(stored.substr(kMarker.size()));
  if (!sealed) return fail("a sealed account password is damaged");
  auto password = crypto::decrypt(*key, *sealed, kAssociated);
  if (!password) return fail("a sealed account password does not open with its key");
  return std::move(*password);
}

}  // namespace zarno::server::bucket
