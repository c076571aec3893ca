/*
 * Backs up or restores the COM+ registration database through the catalogue object, and probes
 * whether that object can be created. Backup and restore share run, which differs between them
 * only in the catalogue call and the failure text. No state is kept between calls: each one enters
 * an apartment if needed, creates the catalogue, uses it, and undoes both in reverse order.
 */
#include "plugins/sysstate/complus_component.h"

#include "platform/winbackup/com_apartment.h"
#include "platform/winbackup/complus_catalogue.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {

namespace wb = winbackup;

int complus_api::run(const std::string& staging, bool backup, bundle::BUNDLE_TRANSPORT_S& t) {
  const std::string file = staging + "/" + complus_file_name;
  const int32_t init = wb::com_initialize(wb::apartment::single_threaded);
  // A thread in the multithreaded apartment may use the catalogue as it is.
  const bool entered = init == wb::com_ok || init == wb::com_already;
  if (!entered && init != wb::com_changed_mode) {
    plugin_message(level_failure, t, "Failed CoInitializeEx [%x]\n", unsigned(init));
    return 0;
  }
  // COM wants a balancing uninitialise for com_already as well as com_ok. com_changed_mode entered
  // nothing, so an uninitialise there would upset the count of the code that set up the thread.
  const auto leave = [&] {
    if (entered) wb::com_uninitialize();
  };
  wb::complus_catalogue catalogue;
  if (const int32_t r = catalogue.create(); r != 0) {
    plugin_message(level_failure, t, "Failed CoCreateInstance pCOMAdminCatalog [%x]\n", unsigned(r));
    leave();
    return 0;
  }
  const int32_t r = backup ? catalogue.backup_regdb(file) : catalogue.restore_regdb(file);
  // The catalogue is released before the apartment is left, because COM interfaces must not
  // outlive their apartment. The result in r is examined after both.
  catalogue.release();
  leave();
  if (r != 0) {
    plugin_message(level_failure, t, backup ? "Failed BackupREGDB [%x]\n" : "Failed RestoreREGDB [%x]\n",
                   unsigned(r));
    return 0;
  }
  return 1;
}

int complus_api::backup_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  return run(staging, true, t);
}

int complus_api::restore_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  return run(staging, false, t);
}

int complus_api::is_present(bool& present) {
  // The probe uses its thread's apartment; a thread in none is taken into the multithreaded
  // one for the question, as the engine's threads are.
  const bool entered = wb::current_apartment() == wb::apartment::none &&
                       wb::com_initialize(wb::apartment::multithreaded) == wb::com_ok;
  wb::complus_catalogue catalogue;
  // A failed creation is an answer, not an error: it sets `present` to false and the method still
  // returns 1.
  present = catalogue.create() == 0;
  catalogue.release();
  if (entered) wb::com_uninitialize();
  return 1;
}

}  // namespace qr::sysstate
