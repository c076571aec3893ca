// The one place that names the classes of the wizard's pages. The overview, completion and
// restore pages are placeholders until their own pages take their place here.
#include "desktop/wizard/window/destination_page.h"
#include "desktop/wizard/window/operation_page.h"
#include "desktop/wizard/window/options_page.h"
#include "desktop/wizard/window/placeholder_page.h"
#include "desktop/wizard/window/select_page.h"
#include "desktop/wizard/window/welcome_page.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

wizard_page_window* make_wizard_page(CBackupRestoreWizPropSheet* sheet, wizard_page id) {
  switch (id) {
    case wizard_page::welcome:
      return new CBkpResPropPage(sheet);
    case wizard_page::operation:
      return new CBkpTypePropPage(sheet);
    case wizard_page::what:
      return new CBkpWhatPropPage(sheet);
    case wizard_page::select:
      return new CSelItmsBkpPropPage(sheet);
    case wizard_page::destination:
      return new CBkpTypeDestPropPage(sheet);
    case wizard_page::options:
      return new CBkpOptPropPage(sheet);
    case wizard_page::overview:
      return new placeholder_page(sheet, id, "Overview");
    case wizard_page::completion:
      return new placeholder_page(sheet, id, "Complete");
    case wizard_page::restore_source:
      return new placeholder_page(sheet, id, "Select Backup Source");
    case wizard_page::restore_items:
      return new placeholder_page(sheet, id, "Select Items To Restore");
    case wizard_page::restore_destination:
      return new placeholder_page(sheet, id, "Restore Destination");
    case wizard_page::restore_completion:
      return new placeholder_page(sheet, id, "Complete");
    default:
      return nullptr;
  }
}

}  // namespace qr::desktop
