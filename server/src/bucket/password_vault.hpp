#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace zarno::server::bucket {

// Protects the passwords of mail accounts at rest. The key is 32 random bytes in a file of its
// own beside the bucket file (the bucket's name followed by "-passwords.key", mode 0600), so the
// bucket's bytes alone never give a password away. A stored value that carries the vault's
// marker is sealed with AES-256-GCM; any other non-empty value is taken for a password stored
// before the vault existed. The key file is made with the first password sealed. A vault is a
// value used by one thread at a time; it reads its key once.
class PasswordVault {
 public:
  // The vault of the bucket file at `bucket_path`; a bucket without a file (an empty path) can
  // seal no password.
  static PasswordVault beside(std::string_view bucket_path);

  // The form in which the password is stored; the empty text stays empty.
  Result<std::string> seal(std::string_view password);

  // Whether a stored value is sealed; any other non-empty value is a password in the clear.
  static bool sealed(std::string_view stored);

  // The password that a stored value holds. A sealed value that does not open (its key file is
  // gone, cannot be looked at, or is another one) is an error, never the empty text: a caller
  // that stored the record back would otherwise replace the sealed password with nothing. No
  // error text carries the value or the password.
  Result<std::string> open(std::string_view stored);

 private:
  explicit PasswordVault(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

  // The key; without `create`, nothing when there is no key file.
  Result<std::optional<std::string>> key(bool create);

  std::filesystem::path key_file_;
  std::optional<std::string> key_;
};

}  // namespace zarno::server::bucket
