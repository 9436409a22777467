// The desktop's engine and the service under random faults: seeded gestures and sends through
// the engine's in-process router while either process is killed with SIGKILL and started again
// and the link between them drops. Once the faults stop, the two copies must agree, every
// gesture that the engine accepted must hold unless a later one replaced it, and every accepted
// send must have exactly one sent copy on the service, or none and its draft kept when the service
// was killed in the middle of sending it.
//
// ZARNO_FAULT_SEEDS picks the seeds ("7", "1,4,9" or "1-100"; 1, 2 and 3 when unset) and
// ZARNO_FAULT_STEPS the steps of each run (60 when unset).

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <format>
#include <functional>
#include <map>
#include <print>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/percent.hpp"
#include "tests/faults/engine_host.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/link_proxy.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

std::vector<unsigned> seeds() {
  const char* given = std::getenv("ZARNO_FAULT_SEEDS");
  std::vector<unsigned> out;
  std::string text = given != nullptr ? given : "1,2,3";
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find(',', start);
    if (end == text.npos) end = text.size();
    const auto item = text.substr(start, end - start);
    const auto dash = item.find('-');
    const auto first = static_cast<unsigned>(std::stoul(item.substr(0, dash)));
    const auto last =
        dash == item.npos ? first : static_cast<unsigned>(std::stoul(item.substr(dash + 1)));
    for (auto seed = first; seed <= last; ++seed) out.push_back(seed);
    start = end + 1;
  }
  return out;
}

int steps() {
  const char* given = std::getenv("ZARNO_FAULT_STEPS");
  return given != nullptr ? std::atoi(given) : 60;
}

// What became of a request: the engine answered with success, answered with a refusal, or
// ended before it answered, so that either may be true.
enum class Outcome { accepted, refused, unknown };

Outcome outcome_of(const std::optional<EngineHost::Answer>& answer) {
  if (!answer) return Outcome::unknown;
  if (!answer->ok()) std::println("refused {}: {}", answer->status, answer->body);
  return answer->ok() ? Outcome::accepted : Outcome::refused;
}

// The values a property of a conversation may end with, given the gestures made on it.
struct Possible {
  std::set<std::string> values;

  void apply(Outcome outcome, const std::string& value) {
    if (outcome == Outcome::accepted) values = {value};
    if (outcome == Outcome::unknown) values.insert(value);
  }
};

// The state of a conversation that gestures change, as one side reads it.
struct ThreadState {
  std::string read;   // "read" when no message is unread
  std::string pin;    // "pinned" or "unpinned"
  std::string place;  // the routable view that lists it, or "none"

  bool operator==(const ThreadState&) const = default;
};

constexpr std::array<std::string_view, 3> kPlaces = {"inbox", "reading", "records"};
constexpr std::array<std::string_view, 7> kViews = {
    "inbox", "reading", "records", "requests", "everything", "sent", "screened_out"};

std::string thread_path(std::string_view message_id) {
  return "/threads/" + percent::encode(message_id, percent::segment);
}

// Reads through either side: the engine host or the service.
using Read = std::function<std::string(std::string_view)>;

// What one side shows of the views and of the conversations that the gestures touch.
struct Snapshot {
  std::map<std::string, std::string> views;  // view name to its first page's text
  std::map<std::string, ThreadState> threads;

  bool operator==(const Snapshot&) const = default;
};

json::Value parsed(const std::string& text) {
  auto value = json::parse(text);
  return value ? *std::move(value) : json::Value(nullptr);
}

// The message ids of each listed row, in the view's page text.
std::vector<std::pair<std::string, bool>> rows_of(const std::string& page) {
  std::vector<std::pair<std::string, bool>> out;
  const auto value = parsed(page);
  const auto* rows = value.is_object() ? value.as_object().if_contains("rows") : nullptr;
  if (rows == nullptr) return out;
  for (const auto& row : rows->as_array()) {
    out.emplace_back(std::string(row.at("message_id").as_string()), row.at("unread").as_bool());
  }
  return out;
}

Snapshot snapshot_of(const Read& read, const std::vector<std::string>& threads) {
  Snapshot snapshot;
  for (const auto view : kViews) {
    snapshot.views[std::string(view)] = read(std::format("/workflow/views/{}?limit=500", view));
  }
  snapshot.views["drafts"] = read("/drafts");
  for (const auto& id : threads) {
    const auto thread = parsed(read(thread_path(id)));
    ThreadState state{.read = "read", .pin = "unpinned", .place = "none"};
    std::set<std::string> ids;
    if (const auto* fields = thread.if_object()) {
      if (const auto* pinned = fields->if_contains("pinned"); pinned && pinned->as_bool()) {
        state.pin = "pinned";
      }
      if (const auto* messages = fields->if_contains("messages")) {
        for (const auto& message : messages->as_array()) {
          ids.insert(std::string(message.at("message_id").as_string()));
        }
      }
    }
    for (const auto& [row, unread] : rows_of(snapshot.views.at("everything"))) {
      if (ids.contains(row) && unread) state.read = "unread";
    }
    for (const auto place : kPlaces) {
      for (const auto& [row, unread] : rows_of(snapshot.views.at(std::string(place)))) {
        if (ids.contains(row)) state.place = std::string(place);
      }
    }
    snapshot.threads[id] = state;
  }
  return snapshot;
}

// The sent copies on the service whose subject is the word.
std::int64_t copies_of(Desktop& desktop, const std::string& word) {
  const auto found = desktop.get("/search?q=" + word);
  std::int64_t count = 0;
  for (const auto& row : found.at("rows").as_array()) {
    if (row.at("subject").as_string() == word) count += row.at("count").to_number<std::int64_t>();
  }
  return count;
}

// Whether the service keeps a draft whose subject is the word.
bool draft_kept(Desktop& desktop, const std::string& word) {
  const auto drafts = parsed(desktop.request("GET", "/drafts").body);
  if (!drafts.is_array()) return false;
  return std::ranges::any_of(drafts.as_array(), [&](const json::Value& draft) {
    return draft.at("subject").as_string() == word;
  });
}

class FaultRun {
 public:
  explicit FaultRun(unsigned seed)
      : seed_(seed),
        random_(seed),
        desktop_({.display = false}),
        proxy_(desktop_.service_port()),
        host_(desktop_) {
    desktop_.route_program(proxy_.url());
  }

  void go() {
    ASSERT_TRUE(host_.start()) << host_.errors();
    pick_threads();
    ASSERT_FALSE(threads_.empty());
    for (int step = 0; step < steps(); ++step) {
      this->step();
      if (testing::Test::HasFatalFailure()) return;
    }
    settle();
    if (testing::Test::HasFatalFailure()) return;
    check();
  }

 private:
  int roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  void pick_threads() {
    for (const auto place : kPlaces) {
      const auto page = desktop_.get(std::format("/workflow/views/{}?limit=3", place));
      for (const auto& row : page.at("rows").as_array()) {
        threads_.emplace_back(row.at("message_id").as_string());
      }
    }
    for (const auto& [id, state] : snapshot_of(service(), threads_).threads) {
      read_[id].values = {state.read};
      pin_[id].values = {state.pin};
      place_[id].values = {state.place};
    }
  }

  Read service() {
    return [this](std::string_view path) { return desktop_.request("GET", path).body; };
  }
  Read engine() {
    return [this](std::string_view path) { return host_.get(path).body; };
  }

  // Runs the request, and with the chance given kills the engine while it may be in flight.
  std::optional<EngineHost::Answer> request(std::string_view method, const std::string& path,
                                            const std::string& body = {}) {
    if (!host_.running()) restart_host();
    if (roll(8) != 0) return host_.request(method, path, body);
    const auto delay = std::chrono::microseconds(roll(40'000));
    std::thread killer([&] {
      std::this_thread::sleep_for(delay);
      host_.signal(SIGKILL);
    });
    auto answer = host_.request(method, path, body);
    killer.join();
    host_.kill();
    ++kills_;
    return answer;
  }

  void gesture() {
    const auto& id = threads_[static_cast<std::size_t>(roll(static_cast<int>(threads_.size())))];
    const auto path = thread_path(id);
    switch (roll(3)) {
      case 0: {
        const bool seen = roll(2) == 0;
        read_[id].apply(outcome_of(request("POST", path + (seen ? "/seen" : "/unseen"))),
                        seen ? "read" : "unread");
        break;
      }
      case 1: {
        const bool pin = roll(2) == 0;
        pin_[id].apply(outcome_of(request("POST", path + (pin ? "/pin" : "/unpin"))),
                       pin ? "pinned" : "unpinned");
        break;
      }
      default: {
        const std::string place(kPlaces[static_cast<std::size_t>(roll(3))]);
        place_[id].apply(
            outcome_of(request("POST", path + "/move", std::format(R"({{"view":"{}"}})", place))),
            place);
      }
    }
  }

  // A message written and sent as the compose window does: saved as a draft first or not, then
  // sent under the draft's id.
  void send() {
    const auto number = sends_.size();
    const auto word = std::format("faultrun{}x{}", seed_, number);
    const auto draft = std::format("{}", 1'800'000'000'000 + number);
    if (roll(2) == 0) {
      request("PUT", "/drafts/" + draft,
              std::format(R"({{"from":"sam@rivera.test","to":"someone@example.org",)"
                          R"("subject":"{}","body_html":"<p>Draft</p>"}})",
                          word));
    }
    const auto body =
        std::format(R"({{"draft_id":"{}","from":"sam@rivera.test","to":["someone@example.org"],)"
                    R"("subject":"{}","body_text":"Sent while things break.","commit":true}})",
                    draft, word);
    sends_.emplace_back(word, outcome_of(request("POST", "/send", body)));
  }

  void restart_host() {
    // The desktop needs its service at start.
    if (!service_up_) start_service();
    proxy_.restore();
    ASSERT_TRUE(host_.start()) << host_.errors();
  }

  void start_service() {
    ASSERT_TRUE(desktop_.start_service()) << desktop_.service_log();
    service_up_ = true;
  }

  void step() {
    const int dice = roll(100);
    if (dice < 55) {
      gesture();
    } else if (dice < 65) {
      send();
    } else if (dice < 71) {
      if (host_.running()) ++kills_;
      host_.kill();
    } else if (dice < 79) {
      if (service_up_) {
        desktop_.stop_service(SIGKILL);
        service_up_ = false;
        ++service_kills_;
      } else {
        start_service();
      }
    } else if (dice < 85) {
      proxy_.cut();
      ++cuts_;
    } else if (dice < 90) {
      proxy_.restore();
    } else if (dice < 95) {
      proxy_.drop();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(roll(1500)));
    }
  }

  // Ends the faults and waits until the engine has delivered every queued action and both
  // copies show the same mail.
  void settle() {
    proxy_.restore();
    if (!service_up_) start_service();
    if (!host_.running()) restart_host();
    if (testing::Test::HasFatalFailure()) return;
    const bool settled = Desktop::wait_for(
        [&] { return host_.get("/actions").body == "[]" && mismatch().empty(); }, 120s);
    EXPECT_TRUE(settled) << "queued: " << host_.get("/actions").body << "\n"
                         << mismatch() << "\nengine:\n"
                         << host_.errors();
  }

  // The first view or conversation whose two copies differ, or nothing.
  std::string mismatch() {
    const auto local = snapshot_of(engine(), threads_);
    const auto hosted = snapshot_of(service(), threads_);
    for (const auto& [view, page] : local.views) {
      if (page != hosted.views.at(view)) {
        return std::format("{}:\nengine  {}\nservice {}", view, page, hosted.views.at(view));
      }
    }
    for (const auto& [id, state] : local.threads) {
      const auto& other = hosted.threads.at(id);
      if (state != other) {
        return std::format("{}: engine {} {} {}, service {} {} {}", id, state.read, state.pin,
                           state.place, other.read, other.pin, other.place);
      }
    }
    return {};
  }

  void check() {
    for (const auto& [id, state] : snapshot_of(service(), threads_).threads) {
      EXPECT_TRUE(read_[id].values.contains(state.read)) << id << " is " << state.read;
      EXPECT_TRUE(pin_[id].values.contains(state.pin)) << id << " is " << state.pin;
      EXPECT_TRUE(place_[id].values.contains(state.place)) << id << " is in " << state.place;
    }
    int unconfirmed = 0;
    for (const auto& [word, outcome] : sends_) {
      const auto copies = copies_of(desktop_, word);
      // A send that the service was killed in the middle of is not sent again: it stays a draft
      // on both sides, and the two copies agree by now.
      if (outcome == Outcome::accepted && copies == 0 && draft_kept(desktop_, word)) {
        ++unconfirmed;
        continue;
      }
      if (outcome == Outcome::accepted) EXPECT_EQ(copies, 1) << word;
      if (outcome == Outcome::refused) EXPECT_EQ(copies, 0) << word;
      if (outcome == Outcome::unknown) EXPECT_LE(copies, 1) << word;
    }
    std::map<Outcome, int> sent;
    for (const auto& [word, outcome] : sends_) ++sent[outcome];
    std::println(
        "seed {}: {} engine kills, {} service kills, {} link cuts; sends {} accepted, {} "
        "refused, {} unknown, {} of the accepted unconfirmed and kept as drafts",
        seed_, kills_, service_kills_, cuts_, sent[Outcome::accepted], sent[Outcome::refused],
        sent[Outcome::unknown], unconfirmed);
  }

  unsigned seed_;
  std::mt19937 random_;
  Desktop desktop_;
  LinkProxy proxy_;
  EngineHost host_;
  bool service_up_ = true;
  std::vector<std::string> threads_;
  std::map<std::string, Possible> read_;
  std::map<std::string, Possible> pin_;
  std::map<std::string, Possible> place_;
  std::vector<std::pair<std::string, Outcome>> sends_;
  int kills_ = 0;
  int service_kills_ = 0;
  int cuts_ = 0;
};

class Chaos : public testing::TestWithParam<unsigned> {};

TEST_P(Chaos, AcceptedGesturesAndSendsSurviveKilledProcessesAndADroppedLink) {
  FaultRun(GetParam()).go();
}

INSTANTIATE_TEST_SUITE_P(Seeds, Chaos, testing::ValuesIn(seeds()),
                         [](const auto& info) { return std::format("seed{}", info.param); });

}  // namespace
}  // namespace zarno
