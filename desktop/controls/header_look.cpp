#include "desktop/controls/header_look.h"

#include <dlfcn.h>

#include <cstring>

namespace qr::desktop {
namespace {

// The few toolkit calls this needs, looked up in the GTK library wx has loaded (the program
// is built against wx alone, without the toolkit's headers).
struct css_calls {
  using column_button_fn = void* (*)(void*);
  using style_context_fn = void* (*)(void*);
  using provider_new_fn = void* (*)();
  using load_fn = int (*)(void*, const char*, long, void**);
  using add_provider_fn = void (*)(void*, void*, unsigned);

  column_button_fn column_button = nullptr;
  style_context_fn style_context = nullptr;
  add_provider_fn add_provider = nullptr;
  void* provider = nullptr;  // lives as long as the program

  css_calls() {
    column_button = reinterpret_cast<column_button_fn>(
        ::dlsym(RTLD_DEFAULT, "gtk_tree_view_column_get_button"));
    style_context =
        reinterpret_cast<style_context_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
    add_provider =
        reinterpret_cast<add_provider_fn>(::dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
    const auto make =
        reinterpret_cast<provider_new_fn>(::dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    const auto load =
        reinterpret_cast<load_fn>(::dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    if (!column_button || !style_context || !add_provider || !make || !load) return;
    // The colour of the tree view itself (its rows' text), in every state of the button and
    // of the window (hover, backdrop), and the plain weight of every list's header (the theme
    // draws a tree view's header bold, a list's header beside it plain).
    static const char rule[] = "button { color: inherit; font-weight: normal; }";
    void* made = make();
    if (made != nullptr && load(made, rule, long(std::strlen(rule)), nullptr) != 0) provider = made;
  }
};

// Above the theme's rules, as an application's own style sheet is.
constexpr unsigned application_priority = 600;

}  // namespace

void show_header_as_live(wxDataViewColumn& column) {
#ifdef __WXGTK__
  static const css_calls calls;
  if (calls.provider == nullptr) return;
  void* button = calls.column_button(column.GetGtkHandle());
  if (button == nullptr) return;
  calls.add_provider(calls.style_context(button), calls.provider, application_priority);
#else
  (void)column;
#endif
}

}  // namespace qr::desktop
