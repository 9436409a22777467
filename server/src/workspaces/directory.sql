-- The hosted directory: people, workspaces, who is in which and as what, and what each person
-- keeps there. A person's rows and a workspace's rows go with them.
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS people (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  sub TEXT UNIQUE,
  status TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  key TEXT NOT NULL,
  status TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS memberships (
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  workspace TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  PRIMARY KEY (person, workspace)
);
CREATE INDEX IF NOT EXISTS memberships_by_workspace ON memberships(workspace);

CREATE TABLE IF NOT EXISTS start_spaces (
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  workspace TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  space TEXT NOT NULL,
  UNIQUE (person, workspace)
);

-- The preferences that are each member's own in a workspace (whether they saw the introduction),
-- as one JSON object.
CREATE TABLE IF NOT EXISTS own_prefs (
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  workspace TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  prefs TEXT NOT NULL,
  UNIQUE (person, workspace)
);

CREATE TABLE IF NOT EXISTS push_tokens (
  token TEXT NOT NULL UNIQUE,
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  platform TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS deleted_sign_ins (
  sub TEXT NOT NULL UNIQUE,
  deleted_at INTEGER NOT NULL
);

-- Connections and their permissions outlive nothing: they are the person's, and a removed
-- connection's settings stay so that connecting the client again brings them back.
CREATE TABLE IF NOT EXISTS assistants (
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  client TEXT NOT NULL,
  name TEXT NOT NULL,
  accounts TEXT NOT NULL,
  connected INTEGER NOT NULL,
  UNIQUE (person, client)
);

CREATE TABLE IF NOT EXISTS assistant_permissions (
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  client TEXT NOT NULL,
  settings TEXT,
  UNIQUE (person, client)
);

CREATE TABLE IF NOT EXISTS assistant_actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person TEXT NOT NULL REFERENCES people(id) ON DELETE CASCADE,
  workspace TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  created INTEGER NOT NULL,
  expires INTEGER,
  outcome TEXT NOT NULL,
  reason TEXT,
  request TEXT NOT NULL DEFAULT 'null',
  undo TEXT NOT NULL DEFAULT 'null',
  is_read INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS assistant_actions_by_owner ON assistant_actions(person, workspace, id);
