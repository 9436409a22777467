-- The tables of a bucket that the model's SQL reads and writes, with their keys, indexes and
-- triggers as the store creates them.
CREATE TABLE messages (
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
CREATE INDEX messages_by_replica_order ON messages(date IS NULL, date DESC, message_id);
CREATE INDEX messages_by_thread ON messages(thread, date, message_id);
CREATE INDEX messages_by_sender ON messages(from_addr, date, message_id);

CREATE TABLE tags (
  message_id TEXT NOT NULL REFERENCES messages(message_id) ON DELETE CASCADE,
  tag TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'normalize',
  PRIMARY KEY (message_id, tag)
);
CREATE INDEX tags_by_tag ON tags(tag);

CREATE TABLE attachments (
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

CREATE TABLE seen (message_id TEXT PRIMARY KEY);
CREATE TABLE screener (sender TEXT PRIMARY KEY, verdict TEXT NOT NULL CHECK (verdict IN ('in', 'out')));
CREATE TABLE thread_state (
  thread TEXT PRIMARY KEY,
  state TEXT NOT NULL,
  until TEXT,
  cancel TEXT CHECK (cancel IS NULL OR cancel = 'reply'),
  set_at TEXT NOT NULL
);
CREATE TABLE route (sender TEXT PRIMARY KEY, view TEXT NOT NULL);
CREATE TABLE note (thread TEXT PRIMARY KEY, text TEXT NOT NULL);
CREATE TABLE thread_name (thread TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE thread_merge (source TEXT PRIMARY KEY, target TEXT NOT NULL);

CREATE VIRTUAL TABLE messages_fts USING fts5(
  subject, from_name, from_addr, to_addrs, cc_addrs, delivered_to_addrs, snippet, body_text,
  content='messages', content_rowid='id', tokenize='porter unicode61');
CREATE TRIGGER messages_ai AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_addr, new.to_addrs, new.cc_addrs,
          new.delivered_to_addrs, new.snippet, new.body_text);
END;
CREATE TRIGGER messages_ad AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES ('delete', old.id, old.subject, old.from_name, old.from_addr, old.to_addrs, old.cc_addrs,
          old.delivered_to_addrs, old.snippet, old.body_text);
END;

CREATE VIRTUAL TABLE attachments_fts USING fts5(
  filename, content='attachments', content_rowid='rowid', tokenize='porter unicode61');
CREATE TRIGGER attachments_fts_ai AFTER INSERT ON attachments BEGIN
  INSERT INTO attachments_fts(rowid, filename) VALUES (new.rowid, new.filename);
END;
CREATE TRIGGER attachments_fts_ad AFTER DELETE ON attachments BEGIN
  INSERT INTO attachments_fts(attachments_fts, rowid, filename) VALUES ('delete', old.rowid, old.filename);
END;

CREATE TABLE view_members (
  view TEXT NOT NULL,
  message_id TEXT NOT NULL,
  date INTEGER,
  thread TEXT NOT NULL,
  attachments INTEGER NOT NULL,
  PRIMARY KEY (view, message_id)
);
CREATE INDEX view_members_by_date ON view_members(view, date IS NULL, date DESC, message_id);
CREATE INDEX view_members_by_thread ON view_members(view, thread);
CREATE INDEX view_members_by_message ON view_members(message_id);

CREATE TABLE view_threads (
  view TEXT NOT NULL,
  thread TEXT NOT NULL,
  message_id TEXT NOT NULL,
  date INTEGER,
  count INTEGER NOT NULL,
  has_unread INTEGER NOT NULL,
  has_attachment INTEGER NOT NULL,
  PRIMARY KEY (view, thread)
);
CREATE INDEX view_threads_unread_first
  ON view_threads(view, has_unread DESC, date IS NULL, date DESC, message_id);
CREATE INDEX view_threads_by_date ON view_threads(view, date IS NULL, date DESC, message_id);

CREATE TABLE view_counts (
  view TEXT PRIMARY KEY,
  messages INTEGER NOT NULL,
  threads INTEGER NOT NULL,
  unread_threads INTEGER NOT NULL,
  attachments INTEGER NOT NULL
);
CREATE TABLE dirty_messages (message_id TEXT PRIMARY KEY);
CREATE TABLE dirty_senders (sender TEXT PRIMARY KEY);
CREATE TABLE dirty_threads (thread TEXT PRIMARY KEY);
CREATE TABLE recompute_threads (view TEXT NOT NULL, thread TEXT NOT NULL, PRIMARY KEY (view, thread));

CREATE TRIGGER view_members_count_ai AFTER INSERT ON view_members BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 1, 0, 0, NEW.attachments)
  ON CONFLICT(view) DO UPDATE SET messages = messages + 1, attachments = attachments + NEW.attachments;
END;
CREATE TRIGGER view_members_count_ad AFTER DELETE ON view_members BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (OLD.view, -1, 0, 0, -OLD.attachments)
  ON CONFLICT(view) DO UPDATE SET messages = messages - 1, attachments = attachments - OLD.attachments;
END;
CREATE TRIGGER view_threads_count_ai AFTER INSERT ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 0, 1, NEW.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET threads = threads + 1, unread_threads = unread_threads + NEW.has_unread;
END;
CREATE TRIGGER view_threads_count_ad AFTER DELETE ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (OLD.view, 0, -1, -OLD.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET threads = threads - 1, unread_threads = unread_threads - OLD.has_unread;
END;
CREATE TRIGGER view_threads_count_au AFTER UPDATE OF has_unread ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 0, 0, NEW.has_unread - OLD.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET unread_threads = unread_threads + NEW.has_unread - OLD.has_unread;
END;
