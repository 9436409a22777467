#pragma once

#include <string_view>

// The hooks that turn faults of the running process into live reports: exceptions that escape a
// handler or task, diagnostics events of the framework, and critical messages of the toolkit
// libraries. Installed once at the end of a successful start; they stay for the whole process.
namespace ravu::plugins::crash {

// Installs the diagnostics sink, the asynchronous runtime's panic hook (which then runs the hook
// it replaced) and the terminate handler (which then runs the one it replaced).
void install_reporting();

// Installs the GLib handler of critical messages of "Gtk", "Gdk", "GLib", "GLib-GObject" and
// "Pango", found at run time among the loaded objects; nothing when GLib is not loaded.
void install_glib_criticals();

// Files or refreshes the report of one critical: repeats of the same scrubbed message share one
// pending file, rewritten at the counts 1, 2, 4, 8, ...
void report_critical(std::string_view domain, std::string_view message);

}  // namespace ravu::plugins::crash
