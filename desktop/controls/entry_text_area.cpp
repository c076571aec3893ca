/*
 * Looks gtk_entry_get_text_area up by name once, at first use, so a toolkit without it gives 0
 * instead of a link failure. A width of 1 or less counts as not laid out.
 */
#include "desktop/controls/entry_text_area.h"

#include <dlfcn.h>

namespace qr::desktop {
namespace {

// GdkRectangle, as gtk_entry_get_text_area fills it.
struct text_area {
  int x, y, width, height;
};

}  // namespace

int entry_text_width(const wxTextCtrl& field) {
#ifdef __WXGTK__
  using area_fn = void (*)(void*, text_area*);
  static const auto area_of =
      reinterpret_cast<area_fn>(::dlsym(RTLD_DEFAULT, "gtk_entry_get_text_area"));
  if (area_of == nullptr || field.GetHandle() == nullptr) return 0;
  text_area area{};
  area_of(field.GetHandle(), &area);
  return area.width > 1 ? area.width : 0;
#else
  (void)field;
  return 0;
#endif
}

}  // namespace qr::desktop
