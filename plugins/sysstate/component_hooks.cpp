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

// The drivers make one component object per job: its setup loads it, and its backup or
// restore step uses that object and lets it go.
template <typename Api>
std::unique_ptr<Api>& current() {
  static std::unique_ptr<Api> object;
  return object;
}

template <typename Api>
bool set_up(transport& t) {
  current<Api>() = std::make_unique<Api>();
  return current<Api>()->load(t) != 0;
}

template <typename Api>
std::unique_ptr<Api> take() {
  return std::move(current<Api>());
}

outside_database directory_hooks() {
  outside_database db;
  db.present = [](transport& t) {
    ad_backup_api api;
    bool running = false;
    return api.load(t) != 0 && api.is_online(running, t) != 0 && running;
  };
  db.setup = set_up<ad_backup_api>;
  db.backup = [](const std::string& staging, transport& t) {
    const auto api = take<ad_backup_api>();
    return api && api->backup(staging, t) != 0;
  };
  db.restore = [](const std::string& staging, transport& t) {
    const auto api = take<ad_backup_api>();
    return api && api->restore(staging, t) != 0;
  };
  return db;
}

outside_database certificate_hooks() {
  outside_database db;
  db.present = [](transport& t) {
    cert_backup_api api;
    bool installed = false;
    return api.load(t) != 0 && api.QueryCertServ(installed, t) != 0 && installed;
  };
  db.setup = set_up<cert_backup_api>;
  db.backup = [](const std::string& staging, transport& t) {
    const auto api = take<cert_backup_api>();
    return api && api->backup(staging, t) != 0;
  };
  db.restore = [](const std::string& staging, transport& t) {
    // The certificate restore answers 0 for success.
    const auto api = take<cert_backup_api>();
    return api && api->restore(staging, t) == 0;
  };
  return db;
}

outside_database cluster_hooks() {
  outside_database db;
  db.present = [](transport& t) {
    cluster_api api;
    bool present = false;
    return api.load(t) != 0 && api.is_present(present);
  };
  db.setup = set_up<cluster_api>;
  db.backup = [](const std::string& staging, transport& t) {
    const auto api = take<cluster_api>();
    return api && api->backup_database(staging, t) != 0;
  };
  db.restore = [](const std::string& staging, transport& t) {
    const auto api = take<cluster_api>();
    return api && api->restore_database(staging, t) != 0;
  };
  return db;
}

outside_database complus_hooks() {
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
