/*
 * Joins the compose window to the UI framework. `register_view` gives the framework a factory,
 * which runs `open_view` for a new window; the tree and the starting inputs come from one
 * descriptor shared by all compose windows. After that, what the user does arrives in `dispatch`,
 * which decodes the event and calls the matching method of the `ComposeView`.
 */
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/slots.hpp"
#include "src/compose_view/tree/regions.hpp"

namespace zarno::compose_view {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::InputSpec;
using ravu::ui::prop;

// `from_line` reaches only the identity picker, as its anchor; the rest of the tree does not
// depend on it. The two shortcuts send ordinary actions, so the keys take the same path through
// `dispatch` as other events.
ravu::ui::Node window_tree(std::uint32_t from_line) {
  return window(
      prop("title", input::window_title), prop("size-classes", "narrow:480"), tree::bar(),
      // Gaps are metrics fixed in the tree: the desk form's is none, and this platform shows no
      // other form.
      column(ravu::ui::gap("none"), prop("padding", input::card_padding),
             prop("card", input::one_panel), prop("grow", true), tree::fields(), tree::body()),
      shortcut(prop("keys", "escape")).id("escape").on_press(Action::close),
      shortcut(prop("keys", "primary+enter")).id("primary-enter").on_press(Action::send),
      tree::from_menu(from_line));
}

// The values a window starts with, before its view has rendered. Nothing of a particular message
// belongs here, since the descriptor is shared. With `form` at "desk" the picker's match takes
// `desk_list`, and with `from-open` and `can-send` false the picker starts shut and sending starts
// off.
std::vector<InputSpec> inputs() {
  const json::Array none;
  return {{"window-title", ""},
          {"one-panel", false},
          {"two-panels", false},
          {"panel-gap", ""},
          {"card-padding", ""},
          {"fields-padding", ""},
          {"body-padding", ""},
          {"from-padding", ""},
          {"from-gap", ""},
          {"title-lead", ""},
          {"form", "desk"},
          {"from-shape", "pick"},
          {"identities", none},
          {"from", ""},
          {"from-label", ""},
          {"from-open", false},
          {"to", ""},
          {"cc", ""},
          {"bcc", ""},
          {"people", none},
          {"extra-shown", false},
          {"extra-hidden", false},
          {"subject", ""},
          {"body", ""},
          {"attachments", none},
          {"can-send", false},
          {"send-emphasis", ""},
          {"address-faults", none},
          {"from-name", "From"},
          {"files-shown", false},
          {"fields-room", ""},
          {"refused-files", ""},
          {"send-refused", ""},
          {"subject-room", ""}};
}

ravu::ui::ViewDescriptor build() {
  // The identity picker points at the From row by its number, which the first pass gives.
  auto first = ravu::ui::build_view("compose", window_tree(0), inputs());
  if (!first) throw std::logic_error("the compose view does not build: " + first.error().full());
  // Found by its id, so renaming that node in the fields region makes the build throw on the first
  // use of the descriptor.
  const auto* from_line = ravu::ui::node_named(first->nodes, "from-line");
  if (from_line == nullptr) throw std::logic_error("the compose view has no From row");
  // Both passes must build the same nodes in the same order, or the number would point elsewhere.
  // They do because only the anchor's value differs: if the From row is node 12 in the first tree,
  // it is node 12 in this one.
  auto built = ravu::ui::build_view("compose", window_tree(from_line->node), inputs());
  if (!built) throw std::logic_error("the compose view does not build: " + built.error().full());
  return *std::move(built);
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. If
// `build` throws, nothing is kept and the next call builds again.
const ravu::ui::ViewDescriptor& Compose::descriptor() {
  static const ravu::ui::ViewDescriptor descriptor = build();
  return descriptor;
}

// An error means only that the event could not be read as an action; what the view's methods do
// with it is not reported here.
std::expected<void, ravu::ui::EventError> Compose::dispatch(ComposeView& view,
                                                            const ravu::ui::ViewHandle&,
                                                            const ravu::ui::ActionEvent& event) {
  auto read = read_action(event);
  if (!read) return std::unexpected(read.error());
  const auto& [action, payload] = *read;
  // Edits pass on the text, the two row actions pass the row's key, and send and close pass the
  // time of the event. There is no default, so a compiler that warns about switches can point out
  // a new action left out here; at run time it would do nothing and still return success.
  switch (action) {
    case Action::from_changed: view.from_changed(std::string(payload.text)); break;
    case Action::toggle_from: view.toggle_from(); break;
    case Action::close_from: view.close_from(); break;
    case Action::from_pick: view.from_pick(payload.key); break;
    case Action::to_changed: view.to_changed(std::string(payload.text)); break;
    case Action::cc_changed: view.cc_changed(std::string(payload.text)); break;
    case Action::bcc_changed: view.bcc_changed(std::string(payload.text)); break;
    case Action::show_extra: view.show_extra(); break;
    case Action::subject_changed: view.subject_changed(std::string(payload.text)); break;
    case Action::subject_selected: view.subject_selected(std::string(payload.text)); break;
    case Action::body_changed: view.body_changed(payload.text); break;
    case Action::attach: view.attach(); break;
    case Action::remove_attachment: view.remove_attachment(payload.key); break;
    case Action::send: view.send(event.time); break;
    case Action::close: view.close(event.time); break;
    case Action::delete_draft: view.delete_draft(); break;
  }
  return {};
}

std::shared_ptr<ComposeView> open_view(std::shared_ptr<app::App> app, ravu::ui::ViewHandle handle,
                                       std::shared_ptr<ravu::ui::NativeWindow> window,
                                       engine::RuntimeHandle runtime) {
  // `app` and `window` are passed as copies because the lines below still use them; the handle and
  // the runtime are not needed again and are moved.
  auto view = std::make_shared<ComposeView>(app, std::move(handle), window, std::move(runtime));
  // Set before the body is seeded and rendered, so that code reached from those calls can already
  // find this view through the application.
  app->compose_window.set(view);
  view->seed_body();
  view->render();
  window->hold_close(true);
  view->watch_close();
  return view;
}

std::expected<void, ravu::ui::ViewError> register_view(ravu::ui::Views& views,
                                                       std::shared_ptr<app::App> app,
                                                       engine::RuntimeHandle runtime) {
  // The factory owns a share of the application, which therefore lives at least as long as the
  // factory does.
  return views.add<Compose>(
      [app = std::move(app), runtime = std::move(runtime)](
          ravu::ui::ViewHandle handle, std::shared_ptr<ravu::ui::NativeWindow> window) {
        // `app` and `runtime` are copied on each call, not moved: the factory may run again for a
        // later window and needs them then.
        return open_view(app, std::move(handle), std::move(window), runtime);
      });
}

}  // namespace zarno::compose_view
