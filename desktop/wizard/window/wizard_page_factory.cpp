// The one place that names the classes of the wizard's pages and links the pages that do not
// find their neighbours through the sheet's roads: the completion page after the overview,
// and the restore road from the operation page to its completion page.
#include <wx/wizard.h>

#include <string>

#include "desktop/app/window/desktop_state.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "desktop/schedule/schedule_service.h"
#include "desktop/wizard/finish/window/completion_page.h"
#include "desktop/wizard/restore/window/complete_page.h"
#include "desktop/wizard/restore/window/destination_page.h"
#include "desktop/wizard/restore/window/items_page.h"
#include "desktop/wizard/restore/window/source_page.h"
#include "desktop/wizard/window/destination_page.h"
#include "desktop/wizard/window/operation_page.h"
#include "desktop/wizard/window/options_page.h"
#include "desktop/wizard/window/overview_page.h"
#include "desktop/wizard/window/select_page.h"
#include "desktop/wizard/window/welcome_page.h"
#include "desktop/wizard/window/what_page.h"
#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {
namespace {

// What the completion page calls on, living as long as the page: the service's scheduler and
// the program's Backup Now.
struct completion_links {
  explicit completion_links(wxWindow* sheet)
      : scheduler(desktop_state::get().engine.client()), runner(sheet) {}
  schedule::client_schedule_service scheduler;
  saved_script_runner runner;
};

// The completion page with its links; they come first, so they exist before the page that
// refers to them. The backup view hears of the finished job through the sheet's run
// (after_wizard), so the page's own notice has nothing more to do.
class linked_completion_page : private completion_links, public CWizCompletePropPage {
 public:
  explicit linked_completion_page(CBackupRestoreWizPropSheet* sheet)
      : completion_links(sheet),
        CWizCompletePropPage(sheet, sheet->job().record,
                             completion_services{scheduler, runner,
                                                 desktop_state::get().default_options, [] {}}) {}
};

// The catalogue's folder as the restore pages name it, with its separator.
std::string catalogue_folder() {
  std::u16string folder;
  if (fs::program_folder(folder) != fs::ok) return {};
  return fs::to_utf8(folder) + "\\Data\\";
}

}  // namespace

wxWizardPage* make_wizard_page(CBackupRestoreWizPropSheet* sheet, wizard_page id) {
  desktop_state& state = desktop_state::get();
  WizardJobRecord& record = sheet->job().record;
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
      return new CBkpOviewPropPage(sheet);
    case wizard_page::completion:
      return new linked_completion_page(sheet);
    case wizard_page::restore_source:
      return new CWizRstWherePropPage(sheet, record);
    case wizard_page::restore_items:
      return new CSelItmsRstPropPage(
          sheet, record, items_page_services{catalogue_folder(), state.default_options, {}});
    case wizard_page::restore_destination:
      return new CRstTypeDestPropPage(sheet, record, state.job_options);
    case wizard_page::restore_completion:
      return new CWizRstCompletePropPage(sheet, record,
                                         complete_page_services{state.default_options, {}, {}});
    default:
      return nullptr;
  }
}

void link_wizard_pages(CBackupRestoreWizPropSheet* sheet) {
  const auto simple = [sheet](wizard_page id) {
    return static_cast<wxWizardPageSimple*>(sheet->page(id));
  };
  simple(wizard_page::completion)->SetPrev(sheet->page(wizard_page::overview));
  simple(wizard_page::restore_source)->SetPrev(sheet->page(wizard_page::operation));
  wxWizardPageSimple::Chain(simple(wizard_page::restore_source), simple(wizard_page::restore_items));
  wxWizardPageSimple::Chain(simple(wizard_page::restore_items),
                            simple(wizard_page::restore_destination));
  wxWizardPageSimple::Chain(simple(wizard_page::restore_destination),
                            simple(wizard_page::restore_completion));
}

}  // namespace qr::desktop
