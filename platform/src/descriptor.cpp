/*
 * Keeps fd_ at -1 whenever nothing is owned, so that moves, explicit closes and the destructor
 * together close a descriptor at most once.
 */
#include "platform/src/descriptor.hpp"

#include <cerrno>

#include <unistd.h>

namespace platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() { close(); }

int Descriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Descriptor::close() {
  if (fd_ < 0) return 0;
  // release() empties fd_ before the system call, so a failed close is not repeated on a number
  // that the system may have given out again.
  return ::close(release()) == 0 ? 0 : errno;
}

}  // namespace platform
