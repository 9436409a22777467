#pragma once

namespace platform {

// An open file descriptor of the operating system, closed when this value goes. Move-only; one
// thread at a time.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Gives up ownership: the caller closes what it returns.
  int release();

  // Closes now, so that a failure of the close (a delayed write error) is seen: 0, or the errno.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace platform
