-- Push registrations, the problems log, the queue of provider write-backs, the sends that an
-- idempotency key holds until they are answered, and the messages' conversations by row id.
CREATE TABLE IF NOT EXISTS push_devices (
  token TEXT PRIMARY KEY,
  platform TEXT NOT NULL DEFAULT 'apns'
);

CREATE TABLE IF NOT EXISTS problems (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  place TEXT NOT NULL,
  status INTEGER,
  code TEXT,
  reason TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS provider_writes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL,
  message_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  folder TEXT,
  provider_ref TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_provider_writes_account_msg ON provider_writes(account, message_id);

CREATE TABLE IF NOT EXISTS pending_sends (
  id TEXT NOT NULL,
  request TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY (id, request)
);

-- A message's conversation and date by its row id, read without the pages of its bodies, which
-- `thread` is stored after: a search looks up the conversations of its hits here.
CREATE INDEX IF NOT EXISTS messages_by_id ON messages(id, thread, date, message_id);
