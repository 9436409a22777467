#pragma once

// The desktop's notification service as the native host offers it. The application hands the
// host's functions over once at start-up, before any notification is sent; until then every send
// is "unsupported platform". The functions block their caller, which must not be the GTK main
// thread.
namespace ravu::plugins::notification {

struct HostCalls {
  // 0 delivered, 2 refused or failed, 3 no notification service, 4 no inline replies.
  int (*send)(const char* options) = nullptr;
  // 0 closed or unknown, 2 failed.
  int (*withdraw)(const char* id) = nullptr;
  bool (*supports_reply)() = nullptr;
};

// Any thread; the last call wins.
void set_host(HostCalls calls);

}  // namespace ravu::plugins::notification
