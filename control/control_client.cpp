#include "control/control_client.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>

#include "control/bus_names.h"
#include "control/event_sink.h"
#include "platform/ipc/bus_values.h"

namespace qr::control {
namespace {

// The incoming CommandMsg: kept for the sink, which answers it later.
int on_command_msg(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  int32_t code = 0;
  const char *msg = nullptr, *msg2 = nullptr, *msg3 = nullptr;
  if (sd_bus_message_read(m, "isss", &code, &msg, &msg2, &msg3) < 0)
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "CommandMsg takes isss.");
  static_cast<event_sink*>(userdata)->CommandMsg(pending_prompt(m, code, msg, msg2, msg3));
  return 1;  // the reply is the prompt's to send
}

constexpr sd_bus_vtable sink_table[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CommandMsg", "isss", "i", on_command_msg, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

client::client() = default;

client::~client() {
  sd_bus_slot_unref(sink_slot_);
  sd_bus_flush_close_unref(bus_);
}

bool client::connect() {
  const char* address = std::getenv(bus_address_variable);
  return connect(address ? address : "");
}

bool client::connect(const std::string& address) {
  sd_bus_slot_unref(sink_slot_);
  sink_slot_ = nullptr;
  sd_bus_flush_close_unref(bus_);
  bus_ = ipc::open_bus(address);
  return bus_ != nullptr;
}

bool client::connected() const { return bus_ != nullptr && sd_bus_is_open(bus_) > 0; }

void client::set_call_timeout(uint64_t microseconds) { timeout_us_ = microseconds; }

int client::service_present() {
  if (!bus_) return -1;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  const int rc = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "NameHasOwner", &e, &reply, "s",
                                    bus_name);
  const bool read = rc >= 0 && sd_bus_message_read(reply, "b", &owned) >= 0;
  sd_bus_error_free(&e);
  sd_bus_message_unref(reply);
  if (call_done_) call_done_();
  return read ? (owned ? 1 : 0) : -1;
}

int client::fd() const { return bus_ ? sd_bus_get_fd(bus_) : -1; }

short client::poll_events() const {
  const int events = bus_ ? sd_bus_get_events(bus_) : 0;
  return events > 0 ? short(events) : short(POLLIN);
}

uint64_t client::deadline() const {
  uint64_t at = UINT64_MAX;
  if (!bus_ || sd_bus_get_timeout(bus_, &at) < 0) return UINT64_MAX;
  return at;
}

void client::dispatch() {
  if (!bus_) return;
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
}

hresult client::call(const char* interface, const char* member,
                     const std::vector<ipc::bus_value>& args,
                     std::vector<ipc::bus_value>& results) {
  results.clear();
  last_error_.clear();
  if (!bus_) {
    last_error_ = "Not connected to the bus.";
    return e_fail;
  }
  sd_bus_message* m = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  hresult result = e_fail;
  if (sd_bus_message_new_method_call(bus_, &m, bus_name, object_path, interface, member) < 0 ||
      !ipc::append_values(m, args)) {
    last_error_ = std::string("Cannot build the call ") + member + ".";
  } else if (sd_bus_call(bus_, m, timeout_us_, &e, &reply) < 0) {
    const std::string name = e.name ? e.name : "";
    last_error_ = e.message ? e.message : name;
    result = result_of_error(name, last_error_);
  } else if (!ipc::read_values(reply, results)) {
    last_error_ = std::string("The answer to ") + member + " is malformed.";
  } else {
    result = s_ok;
  }
  sd_bus_error_free(&e);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(m);
  if (call_done_) call_done_();
  return result;
}

template <class Record>
hresult client::record_call(const char* member, Record& record, std::vector<ipc::bus_value> more) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  std::vector<ipc::bus_value> args{std::vector<uint8_t>(p, p + sizeof record)};
  for (ipc::bus_value& v : more) args.push_back(std::move(v));
  std::vector<ipc::bus_value> results;
  const hresult r = call(control_interface, member, args, results);
  if (r != s_ok) return r;
  // Methods that take a record and give nothing back (Open) leave it as it is.
  if (results.empty()) return s_ok;
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&results.front());
  if (!bytes || bytes->size() != sizeof record) {
    last_error_ = std::string("The record of ") + member + " came back of another size.";
    return e_fail;
  }
  std::memcpy(&record, bytes->data(), sizeof record);
  return s_ok;
}

hresult client::int_call(const char* member, std::vector<ipc::bus_value> args, int32_t& result) {
  std::vector<ipc::bus_value> results;
  const hresult r = call(control_interface, member, args, results);
  if (r != s_ok) return r;
  const auto* value = results.empty() ? nullptr : std::get_if<int32_t>(&results.front());
  if (!value) return e_fail;
  result = *value;
  return s_ok;
}

hresult client::text_call(const char* member, std::vector<ipc::bus_value> args,
                          std::string& text) {
  std::vector<ipc::bus_value> results;
  const hresult r = call(control_interface, member, args, results);
  if (r != s_ok) return r;
  const auto* value = results.empty() ? nullptr : std::get_if<std::string>(&results.front());
  if (!value) return e_fail;
  text = *value;
  return s_ok;
}

hresult client::no_result_call(const char* member, std::vector<ipc::bus_value> args) {
  std::vector<ipc::bus_value> results;
  return call(control_interface, member, args, results);
}

hresult client::Open(_QR_ENVIRONMENT& environment) { return record_call("Open", environment); }
hresult client::Close(uint32_t caller) { return no_result_call("Close", {caller}); }
hresult client::GetDevices(_QR_DEVICES& devices) { return record_call("GetDevices", devices); }
hresult client::PluginQuery(_QR_PLUGINS& plugins) { return record_call("PluginQuery", plugins); }
hresult client::JobStop(int32_t mode) { return no_result_call("JobStop", {mode}); }
hresult client::JobGetStatus(_QR_JOBSTATUS& status) {
  return record_call("JobGetStatus", status);
}
hresult client::JobStart(_QR_JOBINFO& job) { return record_call("JobStart", job); }
hresult client::JobStartWithScript(_QR_JOBINFO& job, int script) {
  return record_call("JobStartWithScript", job, {ipc::bus_fd::borrow(script)});
}
hresult client::Progress(int32_t shown) { return no_result_call("Progress", {shown}); }
hresult client::JobSetStatus(_QR_JOBSTATUS& status) {
  return record_call("JobSetStatus", status);
}
hresult client::GetStatus(_QR_STATUS& status) { return record_call("GetStatus", status); }
hresult client::CdGetDriveCount(int32_t& count) {
  return int_call("CdGetDriveCount", {}, count);
}
hresult client::CdGetDriveVendor(int32_t drive, std::string& vendor) {
  return text_call("CdGetDriveVendor", {drive}, vendor);
}
hresult client::CdGetDriveLetter(int32_t drive, std::string& letter) {
  return text_call("CdGetDriveLetter", {drive}, letter);
}
hresult client::CdOpenDrive(int32_t drive, int32_t& result) {
  return int_call("CdOpenDrive", {drive}, result);
}
hresult client::CdIsMediaLoaded(int32_t& result) {
  return int_call("CdIsMediaLoaded", {}, result);
}
hresult client::CdGetDiscFreeSpace(int32_t& result) {
  return int_call("CdGetDiscFreeSpace", {}, result);
}
hresult client::CdIsDiscEmpty(int32_t& result) { return int_call("CdIsDiscEmpty", {}, result); }
hresult client::CdIsDiscReWritable(int32_t& result) {
  return int_call("CdIsDiscReWritable", {}, result);
}
hresult client::CdEraseDisc(int32_t& result) { return int_call("CdEraseDisc", {}, result); }
hresult client::CdEraseDiscFull(int32_t& result) {
  return int_call("CdEraseDiscFull", {}, result);
}
hresult client::CdWaitForErase(int32_t& result) {
  return int_call("CdWaitForErase", {}, result);
}
hresult client::CdInsertIsoItem(const std::string& item, const std::string& folder,
                                int32_t& result) {
  return int_call("CdInsertIsoItem", {item, folder}, result);
}
hresult client::CdWriteCD(const std::string& label, int32_t& result) {
  return int_call("CdWriteCD", {label}, result);
}
hresult client::CdClearIsoImage() { return no_result_call("CdClearIsoImage", {}); }
hresult client::CdRemoveIsoItem(const std::string& item, int32_t& result) {
  return int_call("CdRemoveIsoItem", {item}, result);
}
hresult client::CdEject() { return no_result_call("CdEject", {}); }
hresult client::CdLoad() { return no_result_call("CdLoad", {}); }
hresult client::CdGetStatus(_QRCD_STATUS& status) { return record_call("CdGetStatus", status); }
hresult client::CdWaitForWrite() { return no_result_call("CdWaitForWrite", {}); }
hresult client::JobGetInfo(_QR_JOBINFO& job) { return record_call("JobGetInfo", job); }
hresult client::SetPriority(_QR_STATUS& status) { return record_call("SetPriority", status); }
hresult client::GetPriority(_QR_STATUS& status) { return record_call("GetPriority", status); }
hresult client::CdGetDriveName(int32_t drive, std::string& name) {
  return text_call("CdGetDriveName", {drive}, name);
}
hresult client::SendResponse(int32_t answer) { return no_result_call("SendResponse", {answer}); }
hresult client::SchUpdate(_QR_SCH_REC& request) { return record_call("SchUpdate", request); }
hresult client::SchDisplayQueue(_QR_SCH_QUEUE& row) {
  return record_call("SchDisplayQueue", row);
}
hresult client::SchGetSettings(_QR_SCH_SETTINGS& settings) {
  return record_call("SchGetSettings", settings);
}
hresult client::JobGetEmail(_QR_EMAIL_INFO& mail) { return record_call("JobGetEmail", mail); }
hresult client::SchControl(int32_t command) { return no_result_call("SchControl", {command}); }
hresult client::IsDrCompatible(const std::string& set_file, int32_t& result) {
  return int_call("IsDrCompatible", {set_file}, result);
}
hresult client::IsKeyCorrect(const std::string& set_file, const std::string& key,
                             int32_t& result) {
  return int_call("IsKeyCorrect", {set_file, key}, result);
}

hresult client::CatalogChange(::qr::CatalogChange& change) {
  return record_call("CatalogChange", change);
}
hresult client::JobLogDelete(const std::string& log_name, const std::string& log_path,
                             int32_t& result) {
  return int_call("JobLogDelete", {log_name, log_path}, result);
}
hresult client::OwnSetsFolder(std::string& folder) {
  return text_call("OwnSetsFolder", {}, folder);
}
hresult client::SetsToTakeBack(const std::string& keys, std::string& takeable) {
  return text_call("SetsToTakeBack", {keys}, takeable);
}

hresult client::Advise(event_sink& sink, const std::string& path, uint32_t& cookie) {
  if (!bus_) return e_fail;
  sd_bus_slot_unref(sink_slot_);
  sink_slot_ = nullptr;
  if (sd_bus_add_object_vtable(bus_, &sink_slot_, path.c_str(), sink_interface, sink_table,
                               &sink) < 0) {
    last_error_ = "Cannot offer the sink at " + path + ".";
    return e_invalidarg;
  }
  std::vector<ipc::bus_value> results;
  hresult r = call(events_interface, "Advise", {path}, results);
  if (r == s_ok) {
    const auto* value = results.empty() ? nullptr : std::get_if<uint32_t>(&results.front());
    if (value) cookie = *value;
    else r = e_fail;
  }
  if (r != s_ok) {
    sd_bus_slot_unref(sink_slot_);
    sink_slot_ = nullptr;
  }
  return r;
}

hresult client::Unadvise(uint32_t cookie) {
  std::vector<ipc::bus_value> results;
  const hresult r = call(events_interface, "Unadvise", {cookie}, results);
  if (r == s_ok) {
    sd_bus_slot_unref(sink_slot_);
    sink_slot_ = nullptr;
  }
  return r;
}

client& shared_client() {
  static client one;
  if (!one.connected()) one.connect();
  return one;
}

}  // namespace qr::control
