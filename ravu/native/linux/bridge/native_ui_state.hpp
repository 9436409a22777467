#pragma once

// The native UI host's state of one native window, as the window table sees it. The table owns it
// from the moment it is stored until the window is destroyed. Main thread only.
namespace ravu::native {

class NativeUiState {
 public:
  virtual ~NativeUiState() = default;
  // Brings the header bar in line with the window's decorations, icon and surface capabilities.
  virtual void sync_bars() = 0;
  // Whether keys typed to the window are still on their way to another window: they reach it
  // through this window's surface, so the window has to stay on screen until they have gone.
  virtual bool keys_on_their_way() const { return false; }
  // The window is closing with keys on their way: the window they go to gets the keyboard.
  virtual void hand_keys_on() {}
};

}  // namespace ravu::native
