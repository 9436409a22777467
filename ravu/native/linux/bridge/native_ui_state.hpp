#pragma once

// The native UI host's state of one native window, as the window table sees it. The table owns it
// from the moment it is stored until the window is destroyed. Main thread only.
namespace ravu::native {

class NativeUiState {
 public:
  virtual ~NativeUiState() = default;
  // Brings the header bar in line with the window's decorations, icon and surface capabilities.
  virtual void sync_bars() = 0;
};

}  // namespace ravu::native
