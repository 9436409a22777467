-- The materialised membership of the views, what has changed since it was last brought up to
-- date, and the triggers that keep the running counts.
CREATE TABLE IF NOT EXISTS view_members (
  view TEXT NOT NULL,
  message_id TEXT NOT NULL,
  date INTEGER,
  thread TEXT NOT NULL,
  attachments INTEGER NOT NULL,
  PRIMARY KEY (view, message_id)
);
CREATE INDEX IF NOT EXISTS view_members_by_date
  ON view_members(view, date IS NULL, date DESC, message_id);
CREATE INDEX IF NOT EXISTS view_members_by_thread ON view_members(view, thread);
CREATE INDEX IF NOT EXISTS view_members_by_message ON view_members(message_id);

CREATE TABLE IF NOT EXISTS view_threads (
  view TEXT NOT NULL,
  thread TEXT NOT NULL,
  message_id TEXT NOT NULL,
  date INTEGER,
  count INTEGER NOT NULL,
  has_unread INTEGER NOT NULL,
  has_attachment INTEGER NOT NULL,
  PRIMARY KEY (view, thread)
);
CREATE INDEX IF NOT EXISTS view_threads_unread_first
  ON view_threads(view, has_unread DESC, date IS NULL, date DESC, message_id);
CREATE INDEX IF NOT EXISTS view_threads_by_date
  ON view_threads(view, date IS NULL, date DESC, message_id);

CREATE TABLE IF NOT EXISTS view_counts (
  view TEXT PRIMARY KEY,
  messages INTEGER NOT NULL,
  threads INTEGER NOT NULL,
  unread_threads INTEGER NOT NULL,
  attachments INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS dirty_messages (message_id TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS dirty_senders (sender TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS dirty_threads (thread TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS recompute_threads (
  view TEXT NOT NULL,
  thread TEXT NOT NULL,
  PRIMARY KEY (view, thread)
);

CREATE TRIGGER IF NOT EXISTS view_members_count_ai AFTER INSERT ON view_members BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 1, 0, 0, NEW.attachments)
  ON CONFLICT(view) DO UPDATE SET messages = messages + 1,
                                  attachments = attachments + NEW.attachments;
END;

CREATE TRIGGER IF NOT EXISTS view_members_count_ad AFTER DELETE ON view_members BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (OLD.view, -1, 0, 0, -OLD.attachments)
  ON CONFLICT(view) DO UPDATE SET messages = messages - 1,
                                  attachments = attachments - OLD.attachments;
END;

CREATE TRIGGER IF NOT EXISTS view_threads_count_ai AFTER INSERT ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 0, 1, NEW.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET threads = threads + 1,
                                  unread_threads = unread_threads + NEW.has_unread;
END;

CREATE TRIGGER IF NOT EXISTS view_threads_count_ad AFTER DELETE ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (OLD.view, 0, -1, -OLD.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET threads = threads - 1,
                                  unread_threads = unread_threads - OLD.has_unread;
END;

CREATE TRIGGER IF NOT EXISTS view_threads_count_au AFTER UPDATE OF has_unread ON view_threads BEGIN
  INSERT INTO view_counts(view, messages, threads, unread_threads, attachments)
  VALUES (NEW.view, 0, 0, NEW.has_unread - OLD.has_unread, 0)
  ON CONFLICT(view) DO UPDATE SET unread_threads = unread_threads + NEW.has_unread - OLD.has_unread;
END;
