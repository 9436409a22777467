#include "model/src/membership.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "model/src/message_conditions.hpp"
#include "model/src/query.hpp"

namespace zarno::model {

namespace {

// One dirty-marking trigger. Its statements are format strings in which {0} is the prefix.
struct Trigger {
  std::string_view table;
  std::string_view suffix;
  std::string_view event;
  std::vector<std::string_view> body;
};

constexpr std::string_view kMarkNewMessage =
    "INSERT INTO {0}dirty_messages(message_id) VALUES (NEW.message_id) ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkOldMessage =
    "INSERT INTO {0}dirty_messages(message_id) VALUES (OLD.message_id) ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkNewSender =
    "INSERT INTO {0}dirty_senders(sender) VALUES (NEW.sender) ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkOldSender =
    "INSERT INTO {0}dirty_senders(sender) VALUES (OLD.sender) ON CONFLICT DO NOTHING;";

// A user placement decides the view of every message of its conversation, so the conversation
// is marked whenever a placement comes, goes or changes, and when a message changes conversation
// or leaves the bucket.
constexpr std::string_view kMarkPlacedThreadOfNew =
    "INSERT INTO {0}dirty_threads(thread) SELECT thread FROM {0}messages"
    " WHERE message_id = NEW.message_id AND thread IS NOT NULL"
    " AND NEW.tag GLOB 'landing:user:*' ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkPlacedThreadOfOld =
    "INSERT INTO {0}dirty_threads(thread) SELECT thread FROM {0}messages"
    " WHERE message_id = OLD.message_id AND thread IS NOT NULL"
    " AND OLD.tag GLOB 'landing:user:*' ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkOldThreadOfMessage =
    "INSERT INTO {0}dirty_threads(thread) SELECT OLD.thread"
    " WHERE OLD.thread IS NOT NULL ON CONFLICT DO NOTHING;";
constexpr std::string_view kMarkMovedThreads =
    "INSERT INTO {0}dirty_threads(thread) SELECT value FROM (SELECT OLD.thread AS value"
    " UNION ALL SELECT NEW.thread) WHERE value IS NOT NULL AND OLD.thread IS NOT NEW.thread"
    " ON CONFLICT DO NOTHING;";

const std::vector<Trigger>& dirty_triggers() {
  static const std::vector<Trigger> triggers{
      {"messages", "ai", "AFTER INSERT", {kMarkNewMessage}},
      {"messages", "ad", "AFTER DELETE", {kMarkOldMessage, kMarkOldThreadOfMessage}},
      {"messages",
       "au",
       "AFTER UPDATE OF thread, from_addr, date",
       {kMarkNewMessage, kMarkMovedThreads}},
      {"tags", "ai", "AFTER INSERT", {kMarkNewMessage, kMarkPlacedThreadOfNew}},
      {"tags", "ad", "AFTER DELETE", {kMarkOldMessage, kMarkPlacedThreadOfOld}},
      // A tag that changes source turns into, or stops being, a user placement.
      {"tags",
       "au",
       "AFTER UPDATE OF tag, source",
       {kMarkOldMessage, kMarkNewMessage, kMarkPlacedThreadOfOld, kMarkPlacedThreadOfNew}},
      {"seen", "ai", "AFTER INSERT", {kMarkNewMessage}},
      {"seen", "ad", "AFTER DELETE", {kMarkOldMessage}},
      {"attachments", "ai", "AFTER INSERT", {kMarkNewMessage}},
      {"attachments", "ad", "AFTER DELETE", {kMarkOldMessage}},
      {"screener", "ai", "AFTER INSERT", {kMarkNewSender}},
      {"screener", "ad", "AFTER DELETE", {kMarkOldSender}},
      {"screener", "au", "AFTER UPDATE", {kMarkOldSender, kMarkNewSender}},
      {"route", "ai", "AFTER INSERT", {kMarkNewSender}},
      {"route", "ad", "AFTER DELETE", {kMarkOldSender}},
      {"route", "au", "AFTER UPDATE", {kMarkOldSender, kMarkNewSender}},
      {"thread_state",
       "ai",
       "AFTER INSERT",
       {"INSERT INTO {0}dirty_threads(thread) VALUES (NEW.thread) ON CONFLICT DO NOTHING;"}},
      {"thread_state",
       "ad",
       "AFTER DELETE",
       {"INSERT INTO {0}dirty_threads(thread) VALUES (OLD.thread) ON CONFLICT DO NOTHING;"}},
      {"thread_state",
       "au",
       "AFTER UPDATE",
       {"INSERT INTO {0}dirty_threads(thread) VALUES (OLD.thread) ON CONFLICT DO NOTHING;",
        "INSERT INTO {0}dirty_threads(thread) VALUES (NEW.thread) ON CONFLICT DO NOTHING;"}},
      {"thread_merge",
       "ai",
       "AFTER INSERT",
       {"INSERT INTO {0}dirty_threads(thread) VALUES (NEW.source) ON CONFLICT DO NOTHING;",
        "INSERT INTO {0}dirty_threads(thread) VALUES (NEW.target) ON CONFLICT DO NOTHING;"}},
      {"thread_merge",
       "ad",
       "AFTER DELETE",
       {"INSERT INTO {0}dirty_threads(thread) VALUES (OLD.source) ON CONFLICT DO NOTHING;",
        "INSERT INTO {0}dirty_threads(thread) VALUES (OLD.target) ON CONFLICT DO NOTHING;"}},
  };
  return triggers;
}

// Tests of the message `m` that the facts below are made of.
constexpr std::string_view kDiscarded =
    "EXISTS (SELECT 1 FROM tags x WHERE x.message_id = m.message_id\n"
    "AND x.tag IN ('role:trash', 'role:junk'))";
constexpr std::string_view kScreenedIn =
    "EXISTS (SELECT 1 FROM screener o WHERE o.sender = m.from_addr AND o.verdict = 'in')";
// A user-sourced tag on a message of the same conversation. CROSS JOIN keeps the conversation's
// messages as the outer loop; started from the tag index, each message would walk every tag of
// that text in the bucket.
constexpr std::string_view kPlacedInConversation =
    "SELECT 1 FROM messages placed CROSS JOIN tags t ON t.message_id = placed.message_id\n"
    "WHERE placed.thread = m.thread AND t.source = 'user'";

// The attachments a member counts: those that are not an inline image of the body.
constexpr std::string_view kAttachmentCount =
    "(SELECT COUNT(*) FROM attachments a WHERE a.message_id = m.message_id\n"
    "AND NOT (a.disposition = 'inline' AND a.content_id IS NOT NULL))";

// The facts about a marked message that the conditions of several views ask for. They are
// worked out once per recompute into a scratch table of the connection (not stored in the file),
// which the conditions read as `facts` beside the message `m`, so that the indexes are searched
// for them once a message rather than once a message for every view. Nothing that the views'
// statements write changes them. Every fact but the count and `routed_to` is 0 or 1:
//   attachments         the count a member keeps;
//   received, discarded, screened_in   as the tests above;
//   landed              a landing tag into a routable view;
//   routed_to           the routable view the sender's route names, or NULL;
//   placed              a user placement in the conversation, into any view;
//   placed_in_workflow  a user placement in the conversation into a view of the workflow;
//   later               the conversation is snoozed.
constexpr std::string_view kCreateFacts =
    "CREATE TEMP TABLE IF NOT EXISTS message_facts (\n"
    "message_id TEXT PRIMARY KEY, attachments INTEGER NOT NULL, received INTEGER NOT NULL,\n"
    "discarded INTEGER NOT NULL, screened_in INTEGER NOT NULL, landed INTEGER NOT NULL,\n"
    "routed_to TEXT, placed INTEGER NOT NULL, placed_in_workflow INTEGER NOT NULL,\n"
    "later INTEGER NOT NULL) WITHOUT ROWID";

// The marked messages that are still in the bucket, each with its facts.
constexpr std::string_view kWithFacts =
    "temp.message_facts facts CROSS JOIN messages m ON m.message_id = facts.message_id";

void append(std::vector<std::string>& params, const std::vector<std::string>& more) {
  params.insert(params.end(), more.begin(), more.end());
}

// Works out the facts of every marked message that is still in the bucket.
SqlQuery fill_facts(const std::vector<std::string>& routable,
                    const std::vector<std::string>& workflow_views) {
  const std::string in_routable = placeholders(routable.size());
  SqlQuery out;
  out.sql = std::format(
      "INSERT INTO temp.message_facts (message_id, attachments, received, discarded,\n"
      "screened_in, landed, routed_to, placed, placed_in_workflow, later)\n"
      "SELECT m.message_id, {0},\n{1},\n{2},\n{3},\n"
      "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id\n"
      "AND t.tag GLOB 'landing:*' AND substr(t.tag, 9) IN ({4})),\n"
      "(SELECT r.view FROM route r WHERE r.sender = m.from_addr AND r.view IN ({4})),\n"
      "EXISTS ({5} AND t.tag GLOB 'landing:user:*'),\n"
      "EXISTS ({5} AND t.tag GLOB 'landing:user:*' AND substr(t.tag, 14) IN ({6})),\n"
      "EXISTS (SELECT 1 FROM thread_state s WHERE s.thread = m.thread AND s.state = 'later')\n"
      "FROM messages m WHERE m.message_id IN (SELECT message_id FROM dirty_messages)",
      kAttachmentCount, kReceivedCondition, kDiscarded, kScreenedIn, in_routable,
      kPlacedInConversation, placeholders(workflow_views.size()));
  append(out.params, routable);
  append(out.params, routable);
  append(out.params, workflow_views);
  return out;
}

// The routing condition of a routable view: an explicit landing, else a route, else the inbox.
// Only received mail that is kept is routed, and a landing counts only for a screened-in sender.
SqlQuery routing_condition(std::string_view view) {
  SqlQuery out;
  out.sql = std::format(
      "(facts.landed AND EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id\n"
      "AND t.tag = 'landing:' || ?)\n"
      "AND facts.received AND NOT facts.discarded AND facts.screened_in)\n"
      "OR (facts.received AND NOT facts.discarded AND NOT (facts.landed AND facts.screened_in)\n"
      "AND (facts.routed_to IS ? OR (facts.routed_to IS NULL AND {})))",
      view == "inbox" ? "facts.screened_in" : "0");
  out.params.emplace_back(view);
  out.params.emplace_back(view);
  return out;
}

// The condition under which a message is a member of the view.
Result<SqlQuery> membership_condition(const MaterialisedView& view, const Workflow& workflow) {
  SqlQuery base;
  if (view.routable) {
    base = routing_condition(view.name);
  } else {
    const Query query = TRY(Query::parse(view.query));
    base.sql = "(";
    query.root.write_sql(base.sql, base.params);
    base.sql += ")";
  }
  const bool placeable =
      view.name == "screened_out" || std::ranges::contains(workflow.views, view.name, &View::name);
  if (!placeable) return base;

  // A user placement into this view takes the conversation in; one into another view of the
  // workflow takes it out. A snoozed conversation leaves the view, but for its discarded
  // messages.
  SqlQuery out;
  out.sql = std::format(
      "((facts.placed AND EXISTS ({0} AND t.tag = 'landing:user:' || ?)\n"
      "AND NOT facts.discarded)\n"
      "OR (NOT (facts.placed_in_workflow AND NOT facts.discarded) AND ({1})))\n"
      "AND (NOT facts.later OR facts.discarded)",
      kPlacedInConversation, base.sql);
  out.params.push_back(view.name);
  append(out.params, base.params);
  return out;
}

SqlQuery plain(std::string_view sql) { return {std::string(sql), {}}; }

// A statement over a list of names written as one placeholder each.
SqlQuery listed(std::string_view format, const std::vector<std::string>& names) {
  const std::string list = placeholders(names.size());
  return {std::vformat(format, std::make_format_args(list)), names};
}

}  // namespace

std::string dirty_triggers_sql(std::string_view prefix) {
  std::string out;
  for (const Trigger& trigger : dirty_triggers()) {
    out += std::format("CREATE TRIGGER IF NOT EXISTS {0}{1}_dirty_{2} {3} ON {0}{1} BEGIN\n",
                       prefix, trigger.table, trigger.suffix, trigger.event);
    for (std::size_t i = 0; i < trigger.body.size(); ++i) {
      out += i == 0 ? "    " : "\n    ";
      out += std::vformat(trigger.body[i], std::make_format_args(prefix));
    }
    out += "\nEND;\n";
  }
  return out;
}

Result<std::vector<SqlQuery>> membership_recompute(const Workflow& workflow) {
  const std::vector<MaterialisedView> views = materialised_views(workflow);
  const std::vector<std::string> routable = workflow.routable_views();
  std::vector<std::string> workflow_views;
  workflow_views.reserve(workflow.views.size());
  for (const View& view : workflow.views) workflow_views.push_back(view.name);
  std::vector<std::string> thread_views;
  for (const MaterialisedView& view : views) {
    if (view.threads) thread_views.push_back(view.name);
  }

  const SqlQuery collect_pairs = listed(
      "INSERT OR IGNORE INTO recompute_threads SELECT view, thread FROM view_members\n"
      "WHERE message_id IN (SELECT message_id FROM dirty_messages)\n"
      "AND view IN ({})",
      thread_views);
  std::vector<std::string> view_names;
  view_names.reserve(views.size());
  for (const MaterialisedView& view : views) view_names.push_back(view.name);

  // A member that stays as it was is neither removed nor written again, so that its row, its
  // conversation's row and the counts are only touched where something changed: the members of
  // views that are not built any more go, then each view drops the members that no longer match
  // it or whose row no longer says what their message does, and adds the messages that it lacks.
  std::vector<SqlQuery> out{
      plain("INSERT OR IGNORE INTO dirty_messages SELECT message_id FROM messages\n"
            "WHERE from_addr IN (SELECT sender FROM dirty_senders)"),
      plain("INSERT OR IGNORE INTO dirty_messages SELECT message_id FROM messages\n"
            "WHERE from_addr IS NULL AND EXISTS (SELECT 1 FROM dirty_senders WHERE sender = '')"),
      plain("INSERT OR IGNORE INTO dirty_messages SELECT message_id FROM messages\n"
            "WHERE thread IN (SELECT thread FROM dirty_threads)"),
      plain("DELETE FROM recompute_threads"),
      collect_pairs,
      listed("DELETE FROM view_members\n"
             "WHERE message_id IN (SELECT message_id FROM dirty_messages) AND view NOT IN ({})",
             view_names),
  };
  out.push_back(plain(kCreateFacts));
  out.push_back(fill_facts(routable, workflow_views));
  std::vector<SqlQuery> conditions;
  conditions.reserve(views.size());
  for (const MaterialisedView& view : views) {
    conditions.push_back(TRY(membership_condition(view, workflow)));
  }
  // A view whose query asks for the members of views reads them while they are redone, as a
  // rebuild does: from no member of a dirty message on.
  if (std::ranges::any_of(conditions, [](const SqlQuery& condition) {
        return condition.sql.contains("view_members");
      })) {
    out.push_back(
        plain("DELETE FROM view_members\n"
              "WHERE message_id IN (SELECT message_id FROM dirty_messages)"));
  }
  for (std::size_t index = 0; index < views.size(); ++index) {
    const std::string& name = views[index].name;
    const SqlQuery& condition = conditions[index];
    SqlQuery removal{
        std::format("DELETE FROM view_members\n"
                    "WHERE view = ? AND message_id IN (SELECT message_id FROM dirty_messages)\n"
                    "AND NOT EXISTS (SELECT 1 FROM {}\n"
                    "WHERE facts.message_id = view_members.message_id\n"
                    "AND m.date IS view_members.date\n"
                    "AND COALESCE(m.thread, m.message_id) = view_members.thread\n"
                    "AND facts.attachments = view_members.attachments\nAND (",
                    kWithFacts) +
            condition.sql + "))",
        {name}};
    append(removal.params, condition.params);
    out.push_back(std::move(removal));
    SqlQuery insert{
        std::format("INSERT INTO view_members (view, message_id, date, thread, "
                    "attachments)\n"
                    "SELECT ?, m.message_id, m.date, COALESCE(m.thread, m.message_id),\n"
                    "facts.attachments FROM {}\n"
                    "WHERE NOT EXISTS (SELECT 1 FROM view_members v\n"
                    "WHERE v.view = ? AND v.message_id = m.message_id)\n"
                    "AND (",
                    kWithFacts) +
            condition.sql + ")",
        {name, name}};
    append(insert.params, condition.params);
    out.push_back(std::move(insert));
  }
  out.push_back(collect_pairs);
  // The conversations are computed afresh, and only those whose row differs are written.
  out.push_back(
      plain("CREATE TEMP TABLE IF NOT EXISTS fresh_threads (\n"
            "view TEXT NOT NULL, thread TEXT NOT NULL, message_id TEXT NOT NULL, date INTEGER,\n"
            "count INTEGER NOT NULL, has_unread INTEGER NOT NULL,\n"
            "has_attachment INTEGER NOT NULL, PRIMARY KEY (view, thread))"));
  out.push_back(
      plain("INSERT INTO temp.fresh_threads\n"
            "(view, thread, message_id, date, count, has_unread, has_attachment)\n"
            "SELECT view, thread, message_id, date, count, has_unread, has_attachment FROM (\n"
            "SELECT v.view, v.thread, v.message_id, v.date,\n"
            "COUNT(*) OVER w AS count,\n"
            "MAX(NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = v.message_id)) OVER w AS "
            "has_unread,\n"
            "MAX(EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = v.message_id)) OVER w AS "
            "has_attachment,\n"
            "ROW_NUMBER() OVER (\n"
            "PARTITION BY v.view, v.thread\n"
            "ORDER BY v.date IS NULL, v.date DESC, v.message_id\n"
            ") AS representative\n"
            "FROM recompute_threads r CROSS JOIN view_members v\n"
            "ON v.view = r.view AND v.thread = r.thread\n"
            "WINDOW w AS (PARTITION BY v.view, v.thread)\n"
            ") WHERE representative = 1"));
  out.push_back(
      plain("DELETE FROM view_threads\n"
            "WHERE (view, thread) IN (SELECT view, thread FROM recompute_threads)\n"
            "AND NOT EXISTS (SELECT 1 FROM temp.fresh_threads f\n"
            "WHERE f.view = view_threads.view AND f.thread = view_threads.thread\n"
            "AND f.message_id = view_threads.message_id AND f.date IS view_threads.date\n"
            "AND f.count = view_threads.count AND f.has_unread = view_threads.has_unread\n"
            "AND f.has_attachment = view_threads.has_attachment)"));
  out.push_back(
      plain("INSERT INTO view_threads\n"
            "(view, thread, message_id, date, count, has_unread, has_attachment)\n"
            "SELECT view, thread, message_id, date, count, has_unread, has_attachment\n"
            "FROM temp.fresh_threads f WHERE NOT EXISTS (SELECT 1 FROM view_threads t\n"
            "WHERE t.view = f.view AND t.thread = f.thread)"));
  out.push_back(plain("DELETE FROM temp.fresh_threads"));
  out.push_back(plain("DELETE FROM temp.message_facts"));
  for (std::string_view table :
       {"dirty_messages", "dirty_senders", "dirty_threads", "recompute_threads"}) {
    out.push_back(plain(std::format("DELETE FROM {}", table)));
  }
  return out;
}

Result<std::vector<SqlQuery>> membership_rebuild(const Workflow& workflow) {
  std::vector<SqlQuery> recompute = TRY(membership_recompute(workflow));
  std::vector<SqlQuery> out{
      plain("DELETE FROM view_members"),
      plain("DELETE FROM view_threads"),
      plain("DELETE FROM view_counts"),
      plain("DELETE FROM dirty_senders"),
      plain("DELETE FROM dirty_threads"),
      plain("INSERT OR IGNORE INTO dirty_messages SELECT message_id FROM messages"),
  };
  std::ranges::move(recompute, std::back_inserter(out));
  return out;
}

Result<std::vector<SqlQuery>> membership_update(std::span<const MaterialisedView> previous,
                                                const Workflow& workflow) {
  const std::vector<MaterialisedView> current = materialised_views(workflow);
  std::vector<std::string> changed;
  for (const MaterialisedView& view : previous) {
    if (!std::ranges::contains(current, view)) changed.push_back(view.name);
  }
  for (const MaterialisedView& view : current) {
    if (!std::ranges::contains(previous, view)) changed.push_back(view.name);
  }
  std::vector<std::string> removed;
  for (const MaterialisedView& view : previous) {
    if (!std::ranges::contains(current, view.name, &MaterialisedView::name)) {
      removed.push_back(view.name);
    }
  }
  std::vector<std::string> landing_tags;
  for (const std::string& name : changed) {
    landing_tags.push_back("landing:" + name);
    landing_tags.push_back("landing:user:" + name);
  }

  std::vector<SqlQuery> recompute = TRY(membership_recompute(workflow));
  std::vector<SqlQuery> out{
      listed("INSERT OR IGNORE INTO dirty_messages\n"
             "SELECT message_id FROM view_members WHERE view IN ({})",
             changed),
  };
  // A view that is new or whose query changed gains the messages its query matches, which carry
  // no mark of their own: they are marked here. Routable views gain mail only through the
  // landing tags and routes marked below.
  for (const MaterialisedView& view : current) {
    if (view.routable || std::ranges::contains(previous, view)) continue;
    const Query query = TRY(Query::parse(view.query));
    SqlQuery mark{
        "INSERT OR IGNORE INTO dirty_messages\nSELECT m.message_id FROM messages m WHERE ", {}};
    query.root.write_sql(mark.sql, mark.params);
    out.push_back(std::move(mark));
  }
  out.insert(
      out.end(),
      {
          listed("INSERT OR IGNORE INTO dirty_messages\n"
                 "SELECT message_id FROM tags WHERE tag IN ({})",
                 landing_tags),
          listed("INSERT OR IGNORE INTO dirty_threads\n"
                 "SELECT m.thread FROM tags t JOIN messages m ON m.message_id = t.message_id\n"
                 "WHERE t.tag IN ({}) AND m.thread IS NOT NULL",
                 landing_tags),
          listed("INSERT OR IGNORE INTO dirty_senders SELECT sender FROM route WHERE view IN ({})",
                 changed),
          listed("DELETE FROM view_threads WHERE view IN ({})", removed),
      });
  std::ranges::move(recompute, std::back_inserter(out));
  out.push_back(listed("DELETE FROM view_counts WHERE view IN ({})", removed));
  return out;
}

}  // namespace zarno::model
