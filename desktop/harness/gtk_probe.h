#pragma once
// What GTK itself shows of a wx control, asked of the toolkit in the test's own process (no
// GTK headers: the functions are looked up in the GTK library wx has loaded). Geometry, never
// pixels.

#include <dlfcn.h>

#include <wx/notebook.h>

namespace qr::gui_test {

// Whether the tab of page `index` is drawn in the tab row (a tab scrolled out of view behind
// the row's arrows is not). False when GTK's functions cannot be found.
inline bool notebook_tab_shown(const wxNotebook& book, size_t index) {
  using tab_label_fn = void* (*)(void*, void*);
  using flag_fn = int (*)(void*);
  static const auto tab_label =
      reinterpret_cast<tab_label_fn>(::dlsym(RTLD_DEFAULT, "gtk_notebook_get_tab_label"));
  static const auto child_visible =
      reinterpret_cast<flag_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_child_visible"));
  static const auto mapped =
      reinterpret_cast<flag_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  if (tab_label == nullptr || child_visible == nullptr || mapped == nullptr) return false;
  wxWindow* page = book.GetPage(index);
  if (page == nullptr) return false;
  void* label = tab_label(book.GetHandle(), page->GetHandle());
  return label != nullptr && child_visible(label) != 0 && mapped(label) != 0;
}

}  // namespace qr::gui_test
