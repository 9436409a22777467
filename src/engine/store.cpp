/*
 * Reads and writes two small JSON documents through the framework's persistence manager, each
 * described by a constant spec. Both loads share one template that keeps an absent document apart
 * from an unreadable one. Their callers then differ: `load` passes the error on, while
 * `load_marks` turns it into an empty value. Nothing is cached here, so a load asks the manager
 * again each time.
 */
#include "src/engine/store.hpp"

#include <format>

#include "ravu/core/security/persistence.hpp"

namespace zarno::store {
namespace {

using ravu::persistence::DocumentSpec;
using ravu::persistence::PersistenceManager;
using ravu::persistence::PersistenceRoot;

constexpr std::uint64_t kDocumentCap = 65'536;

const DocumentSpec kPrefs{.relative_path = "prefs.json",
                          .max_bytes = kDocumentCap,
                          .current_version = 1,
                          .root = PersistenceRoot::config};
const DocumentSpec kMarks{.relative_path = "shown-marks.json",
                          .max_bytes = kDocumentCap,
                          .current_version = 1,
                          .root = PersistenceRoot::config};

PersistenceManager manager() { return PersistenceManager{.namespace_path = "com.bostrel.zarno"}; }

template <class T>
Result<std::optional<T>> load_record(const DocumentSpec& spec) {
  auto loaded = TRY(manager().load_document(spec, {}));
  // Absence is a success holding nothing, which lets `load` choose defaults without mistaking a
  // broken file for a missing one.
  if (!loaded) return std::optional<T>();
  auto record = json::from_value<T>(loaded->payload);
  if (!record) {
    return fail(ravu::persistence::PersistenceError::json, record.error().text());
  }
  return std::optional<T>(*std::move(record));
}

}  // namespace

std::string mark_key(std::string_view workspace, std::string_view view) {
  return std::format("{}/{}", workspace, view);
}

Result<Prefs> load(time::Clock desktop_clock) {
  auto stored = TRY(load_record<Prefs>(kPrefs));
  if (stored) return *std::move(stored);
  return Prefs{.clock = desktop_clock};
}

Result<void> save(const Prefs& prefs) { return manager().save_document(kPrefs, prefs); }

Marks load_marks() {
  auto stored = load_record<Marks>(kMarks);
  // The first test catches a failed load, the second an absent file; `*stored` may be looked at
  // only after the first has passed.
  if (!stored || !*stored) return {};
  return **std::move(stored);
}

Result<void> save_marks(const Marks& marks) { return manager().save_document(kMarks, marks); }

}  // namespace zarno::store
