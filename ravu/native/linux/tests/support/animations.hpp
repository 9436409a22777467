#pragma once

// GTK's animation setting for the length of a test. Main thread only.
namespace ravu::native::testing {

// Turns GTK's animations on or off while it lives, then back on.
class Animations {
 public:
  explicit Animations(bool on);
  ~Animations();
  Animations(const Animations&) = delete;
  Animations& operator=(const Animations&) = delete;
};

}  // namespace ravu::native::testing
