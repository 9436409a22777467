-- The bucket's main tables: mail, organisation, configuration, change log, mirror and queue.
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY,
  message_id TEXT UNIQUE NOT NULL,
  account TEXT NOT NULL,
  from_addr TEXT,
  from_name TEXT,
  subject TEXT,
  date INTEGER,
  body_text TEXT,
  snippet TEXT,
  body_html TEXT,
  blocked_images INTEGER,
  body_available INTEGER NOT NULL DEFAULT 1 CHECK (body_available IN (0, 1)),
  raw_size INTEGER NOT NULL,
  to_addrs TEXT,
  cc_addrs TEXT,
  delivered_to_addrs TEXT,
  ingested_at TEXT,
  thread TEXT,
  body_version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS messages_by_replica_order ON messages(date IS NULL, date DESC, message_id);
CREATE INDEX IF NOT EXISTS messages_by_thread ON messages(thread, date, message_id);
CREATE INDEX IF NOT EXISTS messages_by_sender ON messages(from_addr, date, message_id);

CREATE TABLE IF NOT EXISTS provider_ref (
  message_id TEXT PRIMARY KEY REFERENCES messages(message_id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('imap', 'jmap')),
  mailbox TEXT,
  uid INTEGER,
  uid_validity INTEGER,
  email_id TEXT,
  CHECK (
    (kind = 'imap' AND mailbox IS NOT NULL AND uid IS NOT NULL AND uid_validity IS NOT NULL
      AND email_id IS NULL)
    OR (kind = 'jmap' AND mailbox IS NULL AND uid IS NULL AND uid_validity IS NULL
      AND email_id IS NOT NULL)
  )
);

CREATE TABLE IF NOT EXISTS tags (
  message_id TEXT NOT NULL REFERENCES messages(message_id) ON DELETE CASCADE,
  tag TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'normalize',
  PRIMARY KEY (message_id, tag)
);
CREATE INDEX IF NOT EXISTS tags_by_tag ON tags(tag);

CREATE TABLE IF NOT EXISTS attachments (
  message_id TEXT NOT NULL REFERENCES messages(message_id) ON DELETE CASCADE,
  part_id TEXT NOT NULL,
  filename TEXT,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  disposition TEXT NOT NULL,
  content_id TEXT,
  content BLOB,
  PRIMARY KEY (message_id, part_id)
);

CREATE TABLE IF NOT EXISTS sync_state (
  account TEXT PRIMARY KEY,
  cursor TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS folders (
  account TEXT NOT NULL,
  name TEXT NOT NULL,
  role TEXT,
  PRIMARY KEY (account, name)
);

CREATE TABLE IF NOT EXISTS seen (message_id TEXT PRIMARY KEY);

CREATE TABLE IF NOT EXISTS screener (
  sender TEXT PRIMARY KEY,
  verdict TEXT NOT NULL CHECK (verdict IN ('in', 'out'))
);

CREATE TABLE IF NOT EXISTS thread_state (
  thread TEXT PRIMARY KEY,
  state TEXT NOT NULL,
  until TEXT,
  cancel TEXT CHECK (cancel IS NULL OR cancel = 'reply'),
  set_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS route (sender TEXT PRIMARY KEY, view TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS note (thread TEXT PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS thread_name (thread TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS thread_merge (source TEXT PRIMARY KEY, target TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  active_workflow TEXT,
  prefs TEXT
);

CREATE TABLE IF NOT EXISTS runtime (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  fallback_workflow TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS membership_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  built_for TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS workflows (name TEXT PRIMARY KEY, document TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS rules (
  id TEXT PRIMARY KEY,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  q TEXT NOT NULL,
  actions TEXT NOT NULL,
  enabled INTEGER NOT NULL CHECK (enabled IN (0, 1))
);

CREATE TABLE IF NOT EXISTS accounts (
  name TEXT PRIMARY KEY,
  provider TEXT NOT NULL CHECK (provider IN ('imap', 'jmap')),
  email TEXT NOT NULL,
  password TEXT,
  host TEXT,
  port INTEGER,
  smtp_host TEXT,
  smtp_port INTEGER,
  session_url TEXT,
  display_name TEXT
);

CREATE TABLE IF NOT EXISTS identities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL REFERENCES accounts(name) ON DELETE CASCADE ON UPDATE CASCADE,
  name TEXT,
  email TEXT NOT NULL COLLATE NOCASE,
  is_default INTEGER NOT NULL CHECK (is_default IN (0, 1)),
  signature TEXT,
  UNIQUE (account, email)
);
CREATE UNIQUE INDEX IF NOT EXISTS identities_one_default ON identities(account) WHERE is_default = 1;

CREATE TABLE IF NOT EXISTS drafts (
  id TEXT PRIMARY KEY,
  from_addr TEXT NOT NULL,
  to_addr TEXT NOT NULL,
  subject TEXT NOT NULL,
  body_html TEXT NOT NULL,
  body_text TEXT,
  reply_to TEXT,
  cc_addr TEXT,
  bcc_addr TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS draft_attachments (
  draft_id TEXT NOT NULL REFERENCES drafts(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  position INTEGER NOT NULL,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  content TEXT,
  content_version INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (draft_id, id)
);

CREATE TABLE IF NOT EXISTS replica_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  bucket_id TEXT NOT NULL,
  epoch TEXT NOT NULL,
  revision INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS replica_changes (
  collection TEXT NOT NULL,
  key TEXT NOT NULL,
  revision INTEGER NOT NULL,
  deleted INTEGER NOT NULL CHECK (deleted IN (0, 1)),
  PRIMARY KEY (collection, key)
);
CREATE UNIQUE INDEX IF NOT EXISTS replica_changes_by_revision ON replica_changes(revision);
CREATE INDEX IF NOT EXISTS replica_changes_by_natural_key
  ON replica_changes(collection, deleted, json_extract(key, '$[0]'), json_extract(key, '$[1]'));

-- A mirror holds a record for every row it was sent; kept in the order of its key alone, the
-- records take half the room that a table of row ids beside an index of the key takes.
CREATE TABLE IF NOT EXISTS mirror_records (
  collection TEXT NOT NULL,
  key TEXT NOT NULL,
  revision INTEGER NOT NULL,
  deleted INTEGER NOT NULL CHECK (deleted IN (0, 1)),
  PRIMARY KEY (collection, key)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS mirror_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  bucket_id TEXT NOT NULL,
  epoch TEXT NOT NULL,
  snapshot_collection TEXT,
  snapshot_cursor TEXT,
  change_cursor INTEGER NOT NULL,
  totals TEXT NOT NULL,
  caught_up INTEGER NOT NULL CHECK (caught_up IN (0, 1))
);

CREATE TABLE IF NOT EXISTS actions (
  sequence INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT UNIQUE NOT NULL,
  kind TEXT NOT NULL,
  target TEXT NOT NULL,
  intent TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'delivering', 'blocked')),
  gesture_at TEXT NOT NULL,
  error TEXT,
  base TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS actions_by_target_sequence ON actions(target, sequence);

CREATE TABLE IF NOT EXISTS accepted_actions (
  id TEXT NOT NULL,
  request TEXT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT,
  body BLOB NOT NULL,
  fingerprint TEXT,
  PRIMARY KEY (id, request)
);
