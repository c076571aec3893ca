#include "desktop/controls/modal_dialogs.h"

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

namespace qr::desktop {
namespace {

// The toolkit's functions, looked up in the GTK library wx has loaded: its headers are not
// part of the build, and wx offers no way to the menus and dialogs GTK shows by itself.
struct list_node {  // GList
  void* data;
  list_node* next;
  list_node* prev;
};

struct toolkit {
  using list_fn = list_node* (*)();
  using free_fn = void (*)(list_node*);
  using flag_fn = int (*)(void*);
  using widget_fn = void* (*)(void*);
  using type_fn = unsigned long (*)();
  using is_a_fn = int (*)(void*, unsigned long);
  using action_fn = void (*)(void*);
  using response_fn = void (*)(void*, int);
  using grab_fn = void* (*)();

  list_fn list_toplevels = nullptr;
  free_fn free_list = nullptr;
  flag_fn visible = nullptr;
  flag_fn modal = nullptr;
  widget_fn child_of = nullptr;
  widget_fn toplevel_of = nullptr;
  type_fn menu_type = nullptr;
  type_fn dialog_type = nullptr;
  is_a_fn is_a = nullptr;
  action_fn cancel_menu = nullptr;
  response_fn respond = nullptr;
  grab_fn current_grab = nullptr;

  bool usable() const {
    return list_toplevels && free_list && visible && modal && child_of && toplevel_of &&
           menu_type && dialog_type && is_a && cancel_menu && respond && current_grab;
  }
};

template <typename F>
void look_up(F& fn, const char* name) {
  fn = reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

const toolkit& gtk() {
  static const toolkit t = [] {
    toolkit k;
    look_up(k.list_toplevels, "gtk_window_list_toplevels");
    look_up(k.free_list, "g_list_free");
    look_up(k.visible, "gtk_widget_get_visible");
    look_up(k.modal, "gtk_window_get_modal");
    look_up(k.child_of, "gtk_bin_get_child");
    look_up(k.toplevel_of, "gtk_widget_get_toplevel");
    look_up(k.menu_type, "gtk_menu_get_type");
    look_up(k.dialog_type, "gtk_dialog_get_type");
    look_up(k.is_a, "g_type_check_instance_is_a");
    look_up(k.cancel_menu, "gtk_menu_shell_cancel");
    look_up(k.respond, "gtk_dialog_response");
    look_up(k.current_grab, "gtk_grab_get_current");
    return k;
  }();
  return t;
}

constexpr int response_cancel = -6;  // GTK_RESPONSE_CANCEL

// The main window of a program that runs a modal dialog as its main window, and its loop.
wxDialog* main_dialog = nullptr;
const wxEventLoopBase* main_dialog_loop = nullptr;

const wxEventLoopBase* main_loop() {
  if (main_dialog) return main_dialog_loop;
  return wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
}


// The visible toplevel windows of the toolkit.
template <typename Visit>
void for_each_shown_toplevel(const toolkit& t, Visit&& visit) {
  list_node* all = t.list_toplevels();
  for (list_node* n = all; n; n = n->next)
    if (n->data && t.visible(n->data)) visit(n->data);
  t.free_list(all);
}

// The open menus: each pop-up menu and menu bar menu lies in a window of its own.
std::vector<void*> open_menus(const toolkit& t) {
  std::vector<void*> menus;
  for_each_shown_toplevel(t, [&](void* window) {
    void* child = t.child_of(window);
    if (child && t.is_a(child, t.menu_type())) menus.push_back(child);
  });
  return menus;
}

// The wx dialog whose toolkit window is `widget`, if any.
wxDialog* program_dialog_of(void* widget) {
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetHandle() == widget) return dynamic_cast<wxDialog*>(window);
  return nullptr;
}

// The dialog of the toolkit's own that runs modally (a file chooser, the print dialog): a
// visible modal GtkDialog. The innermost one holds the toolkit's grab; without a grab on one,
// any.
void* toolkit_dialog(const toolkit& t) {
  const auto runs = [&](void* window) {
    return window && t.visible(window) && t.modal(window) && t.is_a(window, t.dialog_type());
  };
  void* grab = t.current_grab();
  if (void* top = grab ? t.toplevel_of(grab) : nullptr; runs(top)) return top;
  void* found = nullptr;
  for_each_shown_toplevel(t, [&](void* window) {
    if (!found && runs(window)) found = window;
  });
  return found;
}

// The innermost modal dialog of the program's: the one holding the toolkit's grab, else the
// last one made.
wxDialog* innermost_program_dialog(const toolkit* t) {
  const auto runs = [](wxDialog* d) { return d && d != main_dialog && d->IsModal(); };
  if (t) {
    void* grab = t->current_grab();
    if (wxDialog* d = grab ? program_dialog_of(t->toplevel_of(grab)) : nullptr; runs(d)) return d;
  }
  wxDialog* last = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(window); runs(d)) last = d;
  return last;
}

// Whether a wx window of the toolkit's own (a wx file dialog is a GtkDialog) is that dialog.
bool is_toolkit_dialog(const toolkit& t, wxDialog* dialog) {
  return dialog && t.is_a(dialog->GetHandle(), t.dialog_type());
}

std::atomic<bool> terminate_asked{false};
void on_terminate(int) { terminate_asked = true; }

}  // namespace

modal_state innermost_modal() {
  const toolkit& t = gtk();
  const bool native = t.usable();
  if (native && !open_menus(t).empty()) return modal_state::menu;
  if (native && toolkit_dialog(t)) return modal_state::toolkit_dialog;
  if (wxDialog* d = innermost_program_dialog(native ? &t : nullptr))
    return native && is_toolkit_dialog(t, d) ? modal_state::toolkit_dialog : modal_state::dialog;
  if (wxWindow::GetCapture()) return modal_state::drag;
  // A loop told to end returns only when the code it called hands control back to it.
  const wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (active && active != main_loop()) return modal_state::unwinding;
  return modal_state::none;
}

void take_as_main_window(wxDialog* dialog) {
  main_dialog = dialog;
  main_dialog_loop = dialog ? wxEventLoopBase::GetActive() : nullptr;
}

modal_state end_innermost_modal() {
  const toolkit& t = gtk();
  const modal_state state = innermost_modal();
  switch (state) {
    case modal_state::menu:
      // Escape in the menu: the deepest menu's shell ends the whole chain it belongs to.
      for (void* menu : open_menus(t)) t.cancel_menu(menu);
      break;
    case modal_state::toolkit_dialog:
      if (void* dialog = toolkit_dialog(t))
        t.respond(dialog, response_cancel);
      else if (wxDialog* d = innermost_program_dialog(&t))
        t.respond(d->GetHandle(), response_cancel);
      break;
    case modal_state::dialog:
      if (wxDialog* d = innermost_program_dialog(t.usable() ? &t : nullptr)) {
        // As its close box: a dialog that refuses to close (or asked, and was answered No by
        // an earlier step) ends as Cancel.
        d->Close(true);
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
      }
      break;
    case modal_state::drag:
      if (wxWindow* holder = wxWindow::GetCapture()) holder->ReleaseMouse();
      break;
    case modal_state::unwinding:
    case modal_state::none:
      break;
  }
  return state;
}

end_request_watch::end_request_watch(std::function<bool()> end) : end_(std::move(end)) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
}

end_request_watch::~end_request_watch() { stop(); }

void end_request_watch::take_signal() {
  // A session that closes sends SIGTERM; a terminal that closes, or a session manager that
  // hangs up, sends SIGHUP: both are the same request to end.
  ::signal(SIGTERM, on_terminate);
  ::signal(SIGHUP, on_terminate);
}

void end_request_watch::start() {
  take_signal();
  timer_.Start(100);
}

void end_request_watch::stop() { timer_.Stop(); }

bool end_request_watch::asked() { return terminate_asked; }

void end_request_watch::look() {
  if (!terminate_asked || step_posted_ || !wxTheApp) return;
  step_posted_ = true;
  wxTheApp->CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    // Taken before the step: a close that asks runs its box's loop inside the step, and the
    // next step must come to answer that box.
    step_posted_ = false;
    if (end_innermost_modal() != modal_state::none || ended_) return;
    ended_ = end_();
  });
}

}  // namespace qr::desktop
