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

-- Every message's conversation under an integer key, with its date and message id, by the
-- message's row id, read without the pages of its bodies, which `thread` is stored after: a search
-- groups its hits by these keys. A conversation is the message's `thread`, or its own message id
-- when it has none; the triggers below keep the rows with every write of the messages, and a key
-- stays once made, for the conversation may come back. A trigger's own conflict clause gives way
-- to that of the statement that fires it, so a key is added only where none is found.
CREATE TABLE IF NOT EXISTS conversation_keys (
  key INTEGER PRIMARY KEY,
  conversation TEXT UNIQUE NOT NULL
);

CREATE TABLE IF NOT EXISTS message_conversations (
  id INTEGER PRIMARY KEY,
  conversation INTEGER NOT NULL,
  date INTEGER,
  message_id TEXT NOT NULL
);

CREATE TRIGGER IF NOT EXISTS message_conversations_ai AFTER INSERT ON messages BEGIN
  INSERT INTO conversation_keys(conversation)
  SELECT COALESCE(new.thread, new.message_id) WHERE NOT EXISTS (
    SELECT 1 FROM conversation_keys WHERE conversation = COALESCE(new.thread, new.message_id));
  INSERT INTO message_conversations(id, conversation, date, message_id)
  SELECT new.id, k.key, new.date, new.message_id FROM conversation_keys k
  WHERE k.conversation = COALESCE(new.thread, new.message_id);
END;

CREATE TRIGGER IF NOT EXISTS message_conversations_au
AFTER UPDATE OF id, message_id, date, thread ON messages BEGIN
  INSERT INTO conversation_keys(conversation)
  SELECT COALESCE(new.thread, new.message_id) WHERE NOT EXISTS (
    SELECT 1 FROM conversation_keys WHERE conversation = COALESCE(new.thread, new.message_id));
  DELETE FROM message_conversations WHERE id = old.id;
  INSERT INTO message_conversations(id, conversation, date, message_id)
  SELECT new.id, k.key, new.date, new.message_id FROM conversation_keys k
  WHERE k.conversation = COALESCE(new.thread, new.message_id);
END;

CREATE TRIGGER IF NOT EXISTS message_conversations_ad AFTER DELETE ON messages BEGIN
  DELETE FROM message_conversations WHERE id = old.id;
END;
