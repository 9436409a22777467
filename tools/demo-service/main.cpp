// The demo service program: serves until SIGTERM or SIGINT, then stops and exits 0.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <print>
#include <string_view>
#include <thread>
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

  auto runtime = std::make_unique<zarno::async::Runtime>(
      zarno::async::Runtime::Options{.name = "demo-service", .threads = 4});
  auto service = Service::start(*runtime, line.options);
  if (!service) {
    std::println(stderr, "zarno-demo-service: {}", service.error().full());
    return 1;
  }
  std::println("zarno demo service on http://127.0.0.1:{}{}", service->port(),
               service->seeded() ? " (seeded)" : "");
  if (!line.token_given) std::println("token: {}", line.options.token);
  if (line.options.hosted) {
    for (const auto email : kHostedPeople) {
      std::println("{}: {}", email, person_token(line.options.token, email));
    }
  }
  std::println(
      "its stand-in sign-in at /auth/oauth2 signs in whoever asks, for this demo and this "
      "machine only");
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopping, &signal);
  service->stop();
  // Work that outlived the stop's grace, such as the storing of a message of thousands of parts,
  // is waited for a few seconds at most: then the process ends, and that write with it, never
  // committed.
  std::atomic<bool> ended = false;
  std::thread closing([&] {
    {
      auto gone = *std::move(service);
    }
    runtime.reset();
    ended = true;
  });
  for (int waited = 0; waited < 50 && !ended; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) std::_Exit(0);
  closing.join();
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
