-- Full-text indexes over the messages and the attachment file names, kept by triggers.
CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5(
  subject, from_name, from_addr, to_addrs, cc_addrs, delivered_to_addrs, snippet, body_text,
  content='messages', content_rowid='id', tokenize='porter unicode61'
);

CREATE TRIGGER IF NOT EXISTS messages_ai AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_addr, new.to_addrs, new.cc_addrs,
          new.delivered_to_addrs, new.snippet, new.body_text);
END;

CREATE TRIGGER IF NOT EXISTS messages_ad AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES ('delete', old.id, old.subject, old.from_name, old.from_addr, old.to_addrs, old.cc_addrs,
          old.delivered_to_addrs, old.snippet, old.body_text);
END;

CREATE TRIGGER IF NOT EXISTS messages_au
AFTER UPDATE OF id, subject, from_name, from_addr, to_addrs, cc_addrs, delivered_to_addrs, snippet,
  body_text ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES ('delete', old.id, old.subject, old.from_name, old.from_addr, old.to_addrs, old.cc_addrs,
          old.delivered_to_addrs, old.snippet, old.body_text);
  INSERT INTO messages_fts(rowid, subject, from_name, from_addr, to_addrs, cc_addrs,
                           delivered_to_addrs, snippet, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_addr, new.to_addrs, new.cc_addrs,
          new.delivered_to_addrs, new.snippet, new.body_text);
END;

CREATE VIRTUAL TABLE IF NOT EXISTS attachments_fts USING fts5(
  filename, content='attachments', content_rowid='rowid', tokenize='porter unicode61'
);

CREATE TRIGGER IF NOT EXISTS attachments_fts_ai AFTER INSERT ON attachments BEGIN
  INSERT INTO attachments_fts(rowid, filename) VALUES (new.rowid, new.filename);
END;

CREATE TRIGGER IF NOT EXISTS attachments_fts_ad AFTER DELETE ON attachments BEGIN
  INSERT INTO attachments_fts(attachments_fts, rowid, filename)
  VALUES ('delete', old.rowid, old.filename);
END;

CREATE TRIGGER IF NOT EXISTS attachments_fts_au AFTER UPDATE OF filename ON attachments BEGIN
  INSERT INTO attachments_fts(attachments_fts, rowid, filename)
  VALUES ('delete', old.rowid, old.filename);
  INSERT INTO attachments_fts(rowid, filename) VALUES (new.rowid, new.filename);
END;
