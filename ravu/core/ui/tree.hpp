#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"

// The JSON forms of a view's nodes as the host receives them: create objects, property values,
// icons, choices, HTML documents, and the sets that follow a size-class change. Pure functions;
// the runtime calls them under its lock, and `finite_number` may be called from anywhere.
namespace ravu::ui {

// A constant as the host receives it; a float that is not finite becomes null (and is logged).
platform::json::Value static_value(const StaticValue& value);
// {"name", "codepoint", "platform"}.
platform::json::Object icon_value(const Icon& icon);
// {"case", "label"} with "icon", "tone" and "group" when the case has them.
platform::json::Object choice_value(const ChoiceCase& choice);

// Whether the view has a choice set `set` with a case equal to `value`.
bool choice_exists(const std::vector<ChoiceSet>& choices, std::string_view set,
                   std::string_view value);

// The value of a Static, Input, Entries or input-sourced HtmlDocument property; none for a list
// input, RowEntries, ByClass and a row-sourced document. An Input beyond `values` reads as null.
std::optional<platform::json::Value> property_value(
    const ViewDescriptor& view, const PropertyDescriptor& property,
    const std::vector<platform::json::Value>& values);

// The static value of a ByClass property for a size class (its fallback when none matches).
const StaticValue& class_value(const property::ByClass& by_class,
                               const std::optional<std::string>& size_class);

// The create object of a node, with "op" when `with_op` is set; template nodes are nested.
platform::json::Object create_op(const ViewDescriptor& view, const NodeDescriptor& node,
                                 const std::vector<platform::json::Value>& values,
                                 const std::optional<std::string>& size_class, bool with_op);

// Appends the "set" operations of ByClass properties that differ between two size classes.
void class_ops(const std::vector<NodeDescriptor>& nodes, const std::optional<std::string>& before,
               const std::optional<std::string>& after, platform::json::Array& ops);

// The number when finite; otherwise none, after the error "non-finite native UI value dropped".
std::optional<platform::json::Value> finite_number(std::string_view name, double number);

// The sandboxed HTML page around a body text; remote images are allowed only when asked.
std::string html_document(std::string_view body, bool remote_images);

// The script that a "web" node in "app" mode runs in its page to talk to the view, and through
// which the host hands the page the images pasted from the desktop's clipboard.
extern const std::string_view kChannelScript;

}  // namespace ravu::ui
