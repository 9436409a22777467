#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs test bodies inside the host's own main loop, on the private desktop. Main thread only.
namespace ravu::native::testing {

inline constexpr const char* application_id = "org.zarno.RavuTest";

// Loads a fresh application, runs `GtkRunApplication` with the arguments after the program name,
// and runs the body once the loop has started; then destroys the windows the body left, quits and
// lets the host tear down as it does in the product. The framework's record is reset first.
void run_application(const std::function<void()>& body,
                     const std::vector<std::string>& arguments = {});

// Iterates the main context until the condition holds or the time is up; says whether it holds.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
// Iterates the main context for the given time.
void pump(std::chrono::milliseconds time);

// The ids of the registered windows, in registry order.
std::vector<int> registered_windows();

}  // namespace ravu::native::testing
