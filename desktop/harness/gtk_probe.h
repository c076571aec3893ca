#pragma once
// What GTK itself shows of a wx control, asked of the toolkit in the test's own process (no
// GTK headers: the functions are looked up in the GTK library wx has loaded). Geometry, never
// pixels.

#include <dlfcn.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>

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

// Where GTK placed the widget `w`, in the coordinates of the widget `top` (one of its
// ancestors). An empty rectangle when GTK's functions cannot be found.
inline wxRect allocated_widget_rect(void* w, void* top) {
  using translate_fn = int (*)(void*, void*, int, int, int*, int*);
  using extent_fn = int (*)(void*);
  static const auto translate =
      reinterpret_cast<translate_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
  static const auto width =
      reinterpret_cast<extent_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
  static const auto height =
      reinterpret_cast<extent_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
  if (w == nullptr || translate == nullptr || width == nullptr || height == nullptr) return {};
  int x = 0, y = 0;
  if (translate(w, top, 0, 0, &x, &y) == 0) return {};
  return wxRect(x, y, width(w), height(w));
}

// Where GTK placed `w`, in the coordinates of `top` (one of its ancestors): the rectangle the
// toolkit allocated, which for a group box includes its caption. An empty rectangle when
// GTK's functions cannot be found.
inline wxRect allocated_rect(const wxWindow& w, const wxWindow& top) {
  return allocated_widget_rect(w.GetHandle(), top.GetHandle());
}

#ifdef __WXGTK__
// The GTK tool item at `position` of a tool bar; null when GTK's functions cannot be found.
inline void* tool_item(const wxToolBar& bar, int position) {
  using item_fn = void* (*)(void*, int);
  static const auto item =
      reinterpret_cast<item_fn>(::dlsym(RTLD_DEFAULT, "gtk_toolbar_get_nth_item"));
  return item == nullptr ? nullptr : item(bar.GTKGetToolbar(), position);
}

// Where the tool at `position` of a tool bar lies, in the bar's coordinates.
inline wxRect tool_rect(const wxToolBar& bar, int position) {
  return allocated_widget_rect(tool_item(bar, position), bar.GetHandle());
}

// Whether the tool at `position` of a tool bar is drawn pressed (its button active or
// checked, as GTK draws a held or chosen button) or lit (as GTK draws one under the pointer).
// False when GTK's functions cannot be found.
inline bool tool_drawn_pressed(const wxToolBar& bar, int position) {
  using child_fn = void* (*)(void*);
  using flags_fn = int (*)(void*);
  static const auto child = reinterpret_cast<child_fn>(::dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
  static const auto flags =
      reinterpret_cast<flags_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_state_flags"));
  if (child == nullptr || flags == nullptr) return false;
  void* tool = tool_item(bar, position);
  void* button = tool ? child(tool) : nullptr;
  // GTK_STATE_FLAG_ACTIVE, _PRELIGHT, _CHECKED
  constexpr int active = 1 << 0, lit = 1 << 1, checked = 1 << 11;
  return button != nullptr && (flags(button) & (active | lit | checked)) != 0;
}
#endif

// The least width GTK asks for `w` (its theme's padding and borders around the least content
// it shows whole); 0 when GTK's functions cannot be found.
inline int least_width(const wxWindow& w) {
  using width_fn = void (*)(void*, int*, int*);
  static const auto preferred =
      reinterpret_cast<width_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
  if (preferred == nullptr) return 0;
  int least = 0, natural = 0;
  preferred(w.GetHandle(), &least, &natural);
  return least;
}

// How far a one-line field's text is scrolled to the left, in pixels (GtkEntry's
// "scroll-offset"): above 0 when the field shows the text's end rather than its start. -1 when
// GTK's functions cannot be found.
inline int entry_scroll_offset(const wxWindow& field) {
  using get_fn = void (*)(void*, const char*, ...);
  static const auto get = reinterpret_cast<get_fn>(::dlsym(RTLD_DEFAULT, "g_object_get"));
  if (get == nullptr) return -1;
  int offset = -1;
  get(field.GetHandle(), "scroll-offset", &offset, nullptr);
  return offset;
}

#ifdef __WXGTK__
// A widget's style context and the state it draws in; a null context when GTK's functions
// cannot be found.
struct header_style {
  void* context = nullptr;
  int state = 0;
};

inline header_style style_of(void* widget) {
  using context_fn = void* (*)(void*);
  using state_fn = int (*)(void*);
  static const auto context =
      reinterpret_cast<context_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
  static const auto state =
      reinterpret_cast<state_fn>(::dlsym(RTLD_DEFAULT, "gtk_style_context_get_state"));
  if (widget == nullptr || context == nullptr || state == nullptr) return {};
  void* c = context(widget);
  return {c, state(c)};
}

inline header_style header_style_of(const wxDataViewColumn& column) {
  using button_fn = void* (*)(void*);
  static const auto button =
      reinterpret_cast<button_fn>(::dlsym(RTLD_DEFAULT, "gtk_tree_view_column_get_button"));
  return button == nullptr ? header_style{} : style_of(button(column.GetGtkHandle()));
}
#endif

// Whether the header of `column` draws its text in the same colour as the rows of its view
// (a header in a half tone reads as greyed out). False when GTK's functions cannot be found.
inline bool header_text_like_rows(wxDataViewCtrl& view, const wxDataViewColumn& column) {
#ifdef __WXGTK__
  struct rgba {
    double red, green, blue, alpha;
  };
  using color_fn = void (*)(void*, int, rgba*);
  static const auto color =
      reinterpret_cast<color_fn>(::dlsym(RTLD_DEFAULT, "gtk_style_context_get_color"));
  const header_style head_style = header_style_of(column);
  const header_style rows_style = style_of(view.GtkGetTreeView());
  if (color == nullptr || head_style.context == nullptr || rows_style.context == nullptr)
    return false;
  rgba head{}, rows{};
  color(head_style.context, head_style.state, &head);
  color(rows_style.context, rows_style.state, &rows);
  return head.red == rows.red && head.green == rows.green && head.blue == rows.blue &&
         head.alpha == rows.alpha;
#else
  (void)view;
  (void)column;
  return true;
#endif
}

// The weight of the text of `column`'s header as the toolkit draws it (400 is plain, 700
// bold); 0 when GTK's functions cannot be found.
inline int header_text_weight(const wxDataViewColumn& column) {
#ifdef __WXGTK__
  using get_fn = void (*)(void*, int, const char*, ...);
  static const auto get = reinterpret_cast<get_fn>(::dlsym(RTLD_DEFAULT, "gtk_style_context_get"));
  const header_style head = header_style_of(column);
  if (get == nullptr || head.context == nullptr) return 0;
  int weight = 0;
  get(head.context, head.state, "font-weight", &weight, nullptr);
  return weight;
#else
  (void)column;
  return 400;
#endif
}

}  // namespace qr::gui_test
