#pragma once

// The tray icon: one StatusNotifierItem of the process on the session bus ("/StatusNotifierItem",
// org.kde.StatusNotifierItem) with its menu as a com.canonical.dbusmenu object ("/MenuBar"),
// registered with the desktop's org.kde.StatusNotifierWatcher and registered again whenever the
// watcher comes back. Clicks on the icon and on menu entries go to `ravu_on_tray_event`. Every
// failure is logged with the prefix "[ravu] " and nothing is reported to the caller. Main thread
// only; the bus delivers its calls in the main context.

// Creates the tray item with the tooltip and the icon file (PNG or SVG; either may be null); an
// item that exists is only updated.
void GtkCreateTrayIcon(const char* tooltip, const char* icon_path);
// Replaces the menu with the JSON array of items; a refused menu keeps the one before.
void GtkSetTrayMenu(const char* menu);
void GtkSetTrayTooltip(const char* tooltip);
// Loads another icon file; ignored while no tray exists.
void GtkSetTrayIcon(const char* icon_path);
// The item's Id; null or empty restores the default. Kept across removals.
void GtkSetTrayId(const char* id);
// Whether activating the icon opens its menu: negative for the automatic choice (a menu with
// entries), 0 or 1. Kept across removals.
void GtkSetTrayItemIsMenu(int item_is_menu);
void GtkRemoveTrayIcon();
// Whether a tray item exists.
bool GtkHasTrayIcon();
// Whether the desktop prefers a dark theme.
bool GtkIsDarkMode();
