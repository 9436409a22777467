/*
 * Makes a uniquely named directory under the system's temporary one and removes its tree at the
 * end, ignoring errors so that the destructor does not throw.
 */
#include "platform/tests/support/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace platform {

TempDir::TempDir() {
  std::string name = std::filesystem::temp_directory_path() / "zarno-test-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category());
  path_ = std::filesystem::canonical(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform
