/*
 * Puts design documents in force for the styling tests by writing them straight into the record
 * that nodes::design() returns, and collects what GTK's CSS parser reports about a sheet. The
 * record outlives a test, so whoever sets a design must also forget it.
 */
#include "ravu/native/linux/tests/style/design_fixture.hpp"

#include <gtk/gtk.h>

#include "platform/tests/support/results.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/tests/style/custom_design.json.hpp"

namespace ravu::native::testing {

namespace json = platform::json;

json::Value custom_design_fixture() {
  return platform::must(json::parse(embedded::custom_design_json));
}

void use_custom_design(const json::Value& design) {
  auto& documents = nodes::design();
  documents.appearance = design.at("appearance");
  documents.metrics = design.at("metrics");
  // Cleared so that an accent from an earlier native design does not carry over.
  documents.accent = nullptr;
}

void use_native_design(json::Value metrics, json::Value accent) {
  auto& documents = nodes::design();
  documents.appearance = nullptr;
  documents.metrics = std::move(metrics);
  documents.accent = std::move(accent);
}

void forget_design() { nodes::design() = {}; }

std::vector<std::string> css_errors(const std::string& sheet) {
  std::vector<std::string> errors;
  auto provider = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  // Connected before the load, because the parser reports each error through this signal while it
  // reads the text.
  auto connection = gtk::Connection::connect(
      provider.get(), "parsing-error", [&](GtkCssProvider*, GtkCssSection* section, GError* error) {
        auto* where = gtk_css_section_to_string(section);
        errors.push_back(std::string(where) + ": " + error->message);
        g_free(where);
      });
  gtk_css_provider_load_from_string(provider.get(), sheet.c_str());
  return errors;
}

}  // namespace ravu::native::testing
