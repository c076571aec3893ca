#include "desktop/wizard/wizard_pages.h"

namespace qr::desktop {

int wizard_buttons(wizard_page page, const wizard_road& road) {
  switch (page) {
    case wizard_page::welcome:
      return wizard_next;
    case wizard_page::operation:
      return road.dr_mode || !road.show_welcome ? wizard_next : wizard_back | wizard_next;
    case wizard_page::what:
      return road.any_choice ? wizard_back | wizard_next : wizard_back;
    case wizard_page::completion:
    case wizard_page::restore_completion:
      return wizard_back | wizard_finish;
    default:
      return wizard_back | wizard_next;
  }
}

wizard_page wizard_next_page(wizard_page page, const wizard_road& road) {
  switch (page) {
    case wizard_page::welcome:
      return wizard_page::operation;
    case wizard_page::operation:
      return road.operation == 0 ? wizard_page::restore_source : wizard_page::what;
    case wizard_page::what:
      // A saved script beats the manual choice, which beats the direct choices.
      if (road.saved_script) return wizard_page::overview;
      return road.manual_selection ? wizard_page::select : wizard_page::destination;
    case wizard_page::select:
      return wizard_page::destination;
    case wizard_page::destination:
      return wizard_page::options;
    case wizard_page::options:
      return wizard_page::overview;
    case wizard_page::overview:
      return wizard_page::completion;
    case wizard_page::restore_source:
      return wizard_page::restore_items;
    case wizard_page::restore_items:
      return wizard_page::restore_destination;
    case wizard_page::restore_destination:
      return wizard_page::restore_completion;
    default:
      return wizard_page::none;
  }
}

wizard_page wizard_back_page(wizard_page page, const wizard_road& road) {
  switch (page) {
    case wizard_page::operation:
      return road.show_welcome ? wizard_page::welcome : wizard_page::none;
    case wizard_page::what:
    case wizard_page::restore_source:
      return wizard_page::operation;
    case wizard_page::select:
      return wizard_page::what;
    case wizard_page::destination:
      return road.manual_selection ? wizard_page::select : wizard_page::what;
    case wizard_page::options:
      return wizard_page::destination;
    case wizard_page::overview:
      return road.saved_script ? wizard_page::what : wizard_page::options;
    case wizard_page::completion:
      return wizard_page::overview;
    case wizard_page::restore_items:
      return wizard_page::restore_source;
    case wizard_page::restore_destination:
      return wizard_page::restore_items;
    case wizard_page::restore_completion:
      return wizard_page::restore_destination;
    default:
      return wizard_page::none;
  }
}

}  // namespace qr::desktop
