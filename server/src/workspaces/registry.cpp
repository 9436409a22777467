/*
 * Keeps the directory of people, workspaces and memberships, with each person's start spaces,
 * preferences and push tokens, in one SQLite database. A person enters as an invited row without a
 * sign-in subject, through add with a workspace of their own or through add_person into an
 * existing one; claim then binds the subject, by which person finds them from there on. Changes
 * that span several statements run between begin and commit. There is no locking here: Hosted
 * hands the registry out behind its mutex.
 */
#include "server/src/workspaces/registry.hpp"

#include <format>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/workspaces/directory.sql.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server {
namespace {

// Counts of random bytes, not of characters: an id is 32 hexadecimal digits long and a key 64.
constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kKeyBytes = 32;

// A stored text that names no role fails the whole read instead of falling back to some role, so a
// damaged row grants nobody any rights.
Result<Role> role_of(std::string_view stored) {
  if (auto role = role_named(stored)) return *role;
  return fail(sqlite::Code::mismatch, std::format("invalid role {}", quoted(stored)));
}

}  // namespace

// Stored roles take their names from the same table as JSON does, so changing a name there also
// changes what the queries write and what role_named accepts from rows already stored.
std::string_view role_name(Role role) {
  for (const auto& entry : json_enumeration(role).entries) {
    if (entry.value == static_cast<std::int64_t>(role)) return entry.name;
  }
  return {};
}

std::optional<Role> role_named(std::string_view name) {
  // The argument only picks the overload by its type; its value is not read.
  for (const auto& entry : json_enumeration(Role{}).entries) {
    if (entry.name == name) return static_cast<Role>(entry.value);
  }
  return std::nullopt;
}

std::string normalized_email(std::string_view email) { return text::to_lower(text::trim(email)); }

std::string first_workspace_name(std::string_view email) {
  // Without an "@", find gives npos and substr takes the whole text.
  const auto local = email.substr(0, email.find('@'));
  std::string name;
  if (!local.empty()) {
    // Decoded rather than taken as one byte, so that a first letter of several bytes is raised
    // whole: "élan" passes the two bytes of "é" to to_upper and then appends "lan".
    const auto first = utf8::decode(local);
    name = text::to_upper(local.substr(0, first.length));
    name += local.substr(first.length);
  }
  return name + "'s workspace";
}

Result<Registry> Registry::open(std::string_view path) {
  sqlite::Options options;
  options.memory = path == ":memory:";
  auto db = TRY(sqlite::Connection::open(path, options));
  // The script runs at every open, so its statements must also succeed on a database that already
  // has the tables.
  TRY(db.run_script(embedded::directory_sql));
  return Registry(std::move(db));
}

// True for invited people as well as for those who have signed in.
Result<bool> Registry::has(std::string_view email) {
  return db_.one<bool>("SELECT EXISTS (SELECT 1 FROM people WHERE email = ?1)",
                       normalized_email(email));
}

Result<std::optional<Person>> Registry::person(std::string_view sub) {
  auto row = TRY(
      db_.optional<std::string, std::string>("SELECT id, status FROM people WHERE sub = ?1", sub));
  if (!row) return std::nullopt;
  auto& [id, status] = *row;
  return Person{std::move(id), std::move(status)};
}

// The check and the binding are one statement, so an invitation is claimed once: afterwards sub is
// set and the status is active, and a second call matches no row and gives nothing, even with the
// same subject.
Result<std::optional<Person>> Registry::claim(std::string_view sub, std::string_view email) {
  auto row = TRY(db_.optional<std::string, std::string>(
      "UPDATE people SET sub = ?1, status = 'active' "
      "WHERE email = ?2 AND sub IS NULL AND status = 'invited' RETURNING id, status",
      sub, normalized_email(email)));
  if (!row) return std::nullopt;
  auto& [id, status] = *row;
  return Person{std::move(id), std::move(status)};
}

Result<std::string> Registry::invite(std::string_view email) {
  auto workspace = TRY(random_hex(kIdBytes));
  const auto key = TRY(random_hex(kKeyBytes));
  TRY(add(email, workspace, key));
  return workspace;
}

Result<void> Registry::add(std::string_view email, std::string_view workspace,
                           std::string_view key) {
  const auto address = normalized_email(email);
  const auto id = TRY(random_hex(kIdBytes));
  auto write = TRY(db_.begin());
  // There is no ON CONFLICT here, unlike in add_person: a person already known makes the whole add
  // fail, and no second workspace is made for them.
  if (auto added =
          db_.run("INSERT INTO people(id, email, status) VALUES (?1, ?2, 'invited')", id, address);
      !added) {
    return fail(
        std::move(added).error().context(std::format("{} is already in the registry", address)));
  }
  TRY(db_.run("INSERT INTO workspaces(id, name, key, status) VALUES (?1, ?2, ?3, 'active')",
              workspace, first_workspace_name(address), key));
  // Comes last because it refers to both rows inserted above.
  TRY(db_.run("INSERT INTO memberships(person, workspace, role) VALUES (?1, ?2, 'owner')", id,
              workspace));
  return write.commit();
}

Result<std::string> Registry::email_of(std::string_view person) {
  return db_.one<std::string>("SELECT email FROM people WHERE id = ?1", person);
}

Result<void> Registry::delete_person(std::string_view person, std::string_view sub,
                                     std::int64_t deleted_at) {
  auto write = TRY(db_.begin());
  // Leaves a mark under the subject, which session_deleted reads once the person's row is gone.
  // Deleting the same subject again moves the mark to the later call's time. Sharing a transaction
  // with the delete below, neither takes effect without the other.
  TRY(
      db_.run("INSERT INTO deleted_sign_ins(sub, deleted_at) VALUES (?1, ?2) "
              "ON CONFLICT(sub) DO UPDATE SET deleted_at = excluded.deleted_at",
              sub, deleted_at));
  TRY(db_.run("DELETE FROM people WHERE id = ?1", person));
  return write.commit();
}

Result<bool> Registry::session_deleted(std::string_view sub,
                                       std::optional<std::int64_t> issued_at) {
  auto deleted = TRY(
      db_.optional<std::int64_t>("SELECT deleted_at FROM deleted_sign_ins WHERE sub = ?1", sub));
  if (!deleted) return false;
  // A session without an issue time counts as deleted, and so does one issued at the very moment
  // of deletion: with a mark at 5000, a session issued at 5000 is out and one issued at 5001
  // stands. Both times must be in the same unit.
  return !issued_at || *deleted >= *issued_at;
}

Result<std::vector<MemberOf>> Registry::workspaces_of(std::string_view person) {
  std::vector<MemberOf> list;
  TRY(db_.each(
      "SELECT w.id, w.name, m.role FROM memberships m JOIN workspaces w ON w.id = "
      "m.workspace WHERE m.person = ?1 AND w.status = 'active' ORDER BY w.name, w.id",
      {person}, [&](const sqlite::Row& row) -> Result<void> {
        list.push_back({TRY(row.text(0)), TRY(row.text(1)), TRY(role_of(TRY(row.text(2))))});
        return {};
      }));
  return list;
}

Result<std::vector<std::pair<std::string, std::string>>> Registry::owned(std::string_view person) {
  // Unlike workspaces_of, this does not filter by status, so it also lists owned workspaces that
  // are not active.
  auto rows = TRY(db_.query<std::string, std::string>(
      "SELECT w.id, w.name FROM workspaces w JOIN memberships m ON m.workspace = w.id "
      "WHERE m.person = ?1 AND m.role = 'owner' ORDER BY w.name, w.id",
      person));
  std::vector<std::pair<std::string, std::string>> list;
  list.reserve(rows.size());
  for (auto& [id, name] : rows) list.emplace_back(std::move(id), std::move(name));
  return list;
}

Result<std::vector<WorkspacePerson>> Registry::people(std::string_view workspace) {
  std::vector<WorkspacePerson> list;
  // The comparison with 'owner' is 0 for the owner and 1 for the others, which puts the owner
  // first and the rest after them by address.
  TRY(
      db_.each("SELECT p.id, p.email, m.role, p.status FROM memberships m JOIN people p ON p.id "
               "= m.person WHERE m.workspace = ?1 ORDER BY m.role != 'owner', p.email",
               {workspace}, [&](const sqlite::Row& row) -> Result<void> {
                 const auto status = TRY(row.text(3));
                 list.push_back({TRY(row.text(0)), TRY(row.text(1)), TRY(role_of(TRY(row.text(2)))),
                                 status == "invited" ? "invited" : "joined"});
                 return {};
               }));
  return list;
}

Result<void> Registry::add_person(std::string_view workspace, std::string_view email, Role role) {
  const auto address = normalized_email(email);
  const auto id = TRY(random_hex(kIdBytes));
  auto write = TRY(db_.begin());
  TRY(
      db_.run("INSERT INTO people(id, email, status) VALUES (?1, ?2, 'invited') "
              "ON CONFLICT(email) DO NOTHING",
              id, address));
  // The id is looked up by address because, for a person already known, the insert above did
  // nothing and the fresh id is in no row.
  TRY(
      db_.run("INSERT INTO memberships(person, workspace, role) "
              "SELECT id, ?2, ?3 FROM people WHERE email = ?1",
              address, workspace, role_name(role)));
  return write.commit();
}

// A person who is not in the workspace matches no row, which still counts as success.
Result<void> Registry::set_role(std::string_view person, std::string_view workspace, Role role) {
  TRY(db_.run("UPDATE memberships SET role = ?3 WHERE person = ?1 AND workspace = ?2", person,
              workspace, role_name(role)));
  return {};
}

Result<void> Registry::remove_person(std::string_view person, std::string_view workspace) {
  auto write = TRY(db_.begin());
  TRY(db_.run("DELETE FROM memberships WHERE person = ?1 AND workspace = ?2", person, workspace));
  // Removes the person too if that was their last workspace. It must follow the delete above, or
  // the membership being removed would still count and keep them.
  TRY(
      db_.run("DELETE FROM people WHERE id = ?1 "
              "AND NOT EXISTS (SELECT 1 FROM memberships WHERE person = ?1)",
              person));
  return write.commit();
}

Result<void> Registry::rename_workspace(std::string_view workspace, std::string_view name) {
  TRY(db_.run("UPDATE workspaces SET name = ?2 WHERE id = ?1", workspace, name));
  return {};
}

// Hosted opens a workspace only when this yields a key, so the status filter is what keeps
// inactive ones closed.
Result<std::optional<std::string>> Registry::workspace_key(std::string_view workspace) {
  return db_.optional<std::string>("SELECT key FROM workspaces WHERE id = ?1 AND status = 'active'",
                                   workspace);
}

Result<void> Registry::delete_workspace(std::string_view workspace) {
  auto write = TRY(db_.begin());
  // Read before the workspace row goes, since the members are found through their memberships. For
  // a workspace already deleted the list is empty and the rest changes nothing, so the call can be
  // repeated.
  const auto members = TRY(people(workspace));
  TRY(db_.run("DELETE FROM workspaces WHERE id = ?1", workspace));
  for (const auto& member : members) {
    TRY(
        db_.run("DELETE FROM people WHERE id = ?1 "
                "AND NOT EXISTS (SELECT 1 FROM memberships WHERE person = ?1)",
                member.person));
  }
  return write.commit();
}

Result<std::optional<std::string>> Registry::start_space(std::string_view person,
                                                         std::string_view workspace) {
  return db_.optional<std::string>(
      "SELECT space FROM start_spaces WHERE person = ?1 AND workspace = ?2", person, workspace);
}

Result<void> Registry::set_start_space(std::string_view person, std::string_view workspace,
                                       std::optional<std::string_view> space) {
  // Having no start space is stored as having no row, which start_space reads back as nothing.
  if (space) {
    TRY(
        db_.run("INSERT INTO start_spaces(person, workspace, space) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(person, workspace) DO UPDATE SET space = excluded.space",
                person, workspace, *space));
  } else {
    TRY(db_.run("DELETE FROM start_spaces WHERE person = ?1 AND workspace = ?2", person,
                workspace));
  }
  return {};
}

Result<json::Object> Registry::own_prefs(std::string_view person, std::string_view workspace) {
  auto kept = TRY(db_.optional<std::string>(
      "SELECT prefs FROM own_prefs WHERE person = ?1 AND workspace = ?2", person, workspace));
  if (!kept) return json::Object();
  auto value = TRY(json::parse(*kept));
  // Stored JSON of another kind, such as an array, reads as no preferences, while text that does
  // not parse is an error.
  if (!value.is_object()) return json::Object();
  return value.as_object();
}

// Replaces the stored object whole, without merging. To change one key, a caller has to read
// own_prefs, alter the object and write it back under one hold of the registry's lock, or a change
// made in between is lost.
Result<void> Registry::set_own_prefs(std::string_view person, std::string_view workspace,
                                     const json::Object& prefs) {
  TRY(
      db_.run("INSERT INTO own_prefs(person, workspace, prefs) VALUES (?1, ?2, ?3) "
              "ON CONFLICT(person, workspace) DO UPDATE SET prefs = excluded.prefs",
              person, workspace, json::write(json::Value(prefs))));
  return {};
}

// Applies to everyone who starts in that space; they are left with no start space.
Result<void> Registry::remove_start_space(std::string_view workspace, std::string_view space) {
  TRY(db_.run("DELETE FROM start_spaces WHERE workspace = ?1 AND space = ?2", workspace, space));
  return {};
}

Result<void> Registry::rename_start_space(std::string_view workspace, std::string_view from,
                                          std::string_view to) {
  TRY(db_.run("UPDATE start_spaces SET space = ?3 WHERE workspace = ?1 AND space = ?2", workspace,
              from, to));
  return {};
}

Result<void> Registry::set_push_token(std::string_view token, std::string_view person,
                                      std::string_view platform) {
  // A token belongs to one person at a time: registering it for another moves the row to them
  // instead of adding a second.
  TRY(
      db_.run("INSERT INTO push_tokens(token, person, platform) VALUES (?1, ?2, ?3) "
              "ON CONFLICT(token) DO UPDATE SET person = excluded.person, platform = "
              "excluded.platform",
              token, person, platform));
  return {};
}

Result<void> Registry::remove_push_token(std::string_view token, std::string_view person) {
  // The person is matched as well, so someone whose token has since moved to another person cannot
  // remove it from them.
  TRY(db_.run("DELETE FROM push_tokens WHERE token = ?1 AND person = ?2", token, person));
  return {};
}

}  // namespace zarno::server
