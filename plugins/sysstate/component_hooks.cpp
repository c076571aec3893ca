/*
 * Wraps the component classes in the callables that the drivers use, and stores them in the shared
 * object that components() returns. Directory, certificate and cluster hooks come from one
 * template, loaded_hooks, which keeps one object per class between setup and the step after it. So
 * setup has to run before backup or restore, while the presence probe stands alone with an object
 * of its own. The COM+ hooks need no setup and build a temporary object for each call. The
 * methods' int results become bool here, true meaning success.
 */
#include "plugins/sysstate/component_hooks.h"

#include <memory>

#include "plugins/sysstate/certificate_component.h"
#include "plugins/sysstate/cluster_component.h"
#include "plugins/sysstate/complus_component.h"
#include "plugins/sysstate/directory_component.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/registry_component.h"

namespace qr::sysstate {
namespace {

using transport = bundle::BUNDLE_TRANSPORT_S;

// The component object of the running job.
template <typename Api>
std::unique_ptr<Api>& current() {
  // Each Api type gets its own static slot, so the directory, certificate and cluster objects do
  // not displace one another. The slot is shared by every call for that type.
  static std::unique_ptr<Api> object;
  return object;
}

template <typename Api>
using question = bool (*)(Api&, transport&);
template <typename Api>
using step_of = bool (*)(Api&, const std::string& staging, transport&);

// A component whose load can fail: the probe loads a fresh object before its question, the
// setup loads the job's object, and the backup or restore step takes that object and lets it go.
template <typename Api>
outside_database loaded_hooks(question<Api> ask, step_of<Api> backup, step_of<Api> restore) {
  outside_database db;
  // The probe's object is local, so asking for presence leaves an object already set up for a job
  // untouched. A failed load reads as "not present".
  db.present = [ask](transport& t) {
    Api api;
    return api.load(t) != 0 && ask(api, t);
  };
  db.setup = [](transport& t) {
    // Replaces any object left from an earlier setup. The new one stays in the slot even when load
    // fails, so the false result is what tells the caller not to go on.
    current<Api>() = std::make_unique<Api>();
    return current<Api>()->load(t) != 0;
  };
  const auto taking = [](step_of<Api> step) {
    return [step](const std::string& staging, transport& t) {
      // The move empties the slot, and the object is destroyed when the step returns, whatever its
      // result. A second step without a new setup finds a null pointer and returns false.
      const std::unique_ptr<Api> api = std::move(current<Api>());
      return api && step(*api, staging, t);
    };
  };
  db.backup = taking(backup);
  db.restore = taking(restore);
  return db;
}

outside_database directory_hooks() {
  // The type is named explicitly because it cannot be deduced from a lambda; with it given, the
  // captureless lambdas convert to the function pointers that loaded_hooks takes.
  return loaded_hooks<ad_backup_api>(
      [](ad_backup_api& api, transport& t) {
        bool running = false;
        return api.is_online(running, t) != 0 && running;
      },
      [](ad_backup_api& api, const std::string& staging, transport& t) {
        return api.backup(staging, t) != 0;
      },
      [](ad_backup_api& api, const std::string& staging, transport& t) {
        return api.restore(staging, t) != 0;
      });
}

outside_database certificate_hooks() {
  return loaded_hooks<cert_backup_api>(
      [](cert_backup_api& api, transport& t) {
        bool installed = false;
        return api.QueryCertServ(installed, t) != 0 && installed;
      },
      [](cert_backup_api& api, const std::string& staging, transport& t) {
        return api.backup(staging, t) != 0;
      },
      // The certificate restore answers 0 for success.
      [](cert_backup_api& api, const std::string& staging, transport& t) {
        return api.restore(staging, t) == 0;
      });
}

outside_database cluster_hooks() {
  return loaded_hooks<cluster_api>(
      [](cluster_api& api, transport&) {
        bool present = false;
        return api.is_present(present);
      },
      [](cluster_api& api, const std::string& staging, transport& t) {
        return api.backup_database(staging, t) != 0;
      },
      [](cluster_api& api, const std::string& staging, transport& t) {
        return api.restore_database(staging, t) != 0;
      });
}

outside_database complus_hooks() {
  // db.setup is left as outside_database initialises it, since the COM+ class has nothing to load.
  outside_database db;
  db.present = [](transport&) {
    complus_api api;
    bool present = false;
    return api.is_present(present) != 0 && present;
  };
  db.backup = [](const std::string& staging, transport& t) {
    return complus_api().backup_database(staging, t) != 0;
  };
  db.restore = [](const std::string& staging, transport& t) {
    return complus_api().restore_database(staging, t) != 0;
  };
  return db;
}

}  // namespace

void install_components() {
  outside_components& c = components();
  // A registry backup passes false for both selections; only the restore hook forwards the
  // caller's choice of directory and certificates.
  c.registry_backup = [](const std::string& staging) {
    return run_registry_command("b", staging, false, false);
  };
  c.registry_restore = [](const std::string& staging, bool directory, bool certificates) {
    return run_registry_command("r", staging, directory, certificates);
  };
  c.active_directory = directory_hooks();
  c.certificates = certificate_hooks();
  c.cluster = cluster_hooks();
  c.complus = complus_hooks();
}

}  // namespace qr::sysstate
