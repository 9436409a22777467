#pragma once

// The desktop notification service as a stand-in server offers it on a session bus: its name, its
// object and the methods that the host calls. A test server registers this description.
namespace ravu::native::testing::notifications {

inline constexpr const char* name = "org.freedesktop.Notifications";
inline constexpr const char* path = "/org/freedesktop/Notifications";

inline constexpr const char* interface_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

}  // namespace ravu::native::testing::notifications
