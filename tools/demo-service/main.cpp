// The demo service program: serves until SIGTERM or SIGINT, then stops and exits 0.

#include <csignal>
#include <cstdio>
#include <print>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "platform/src/async/runtime.hpp"
#include "tools/demo-service/src/hosted_demo.hpp"
#include "tools/demo-service/src/options.hpp"
#include "tools/demo-service/src/service.hpp"

namespace {

using namespace zarno::demo_service;

int serve(CommandLine line) {
  // Blocked before any thread starts, so that every thread inherits the mask and the signals
  // wait for sigwait below.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  if (!line.token_given) {
    auto token = random_token();
    if (!token) {
      std::println(stderr, "zarno-demo-service: {}", token.error().full());
      return 1;
    }
    line.options.token = *std::move(token);
  }

  zarno::async::Runtime runtime({.name = "demo-service", .threads = 4});
  auto service = Service::start(runtime, line.options);
  if (!service) {
    std::println(stderr, "zarno-demo-service: {}", service.error().full());
    return 1;
  }
  std::println("zarno demo service on http://127.0.0.1:{}{}", service->port(),
               service->seeded() ? " (seeded)" : "");
  std::println(
      "its stand-in sign-in at /auth/oauth2 signs in whoever asks, for this demo and this "
      "machine only");
  if (!line.token_given) std::println("token: {}", line.options.token);
  if (line.options.hosted) {
    for (const auto email : kHostedPeople) {
      std::println("{}: {}", email, person_token(line.options.token, email));
    }
  }
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopping, &signal);
  service->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto line = parse_command_line(arguments);
  if (!line) {
    std::println(stderr, "zarno-demo-service: {}\n{}", line.error().full(), kUsage);
    return 2;
  }
  return serve(*std::move(line));
}
