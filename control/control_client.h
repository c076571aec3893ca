#pragma once
// A client's connection to the service's control interface: one typed call per method of the
// interface, in its order, each sending and taking its record whole. A call answers the
// interface's result (control/result_codes.h): S_OK, or the result the service failed with;
// a call that never reached the service (no bus, no service, no answer in time) answers
// E_FAIL. A record that comes back of another size than its own is refused (E_FAIL) and the
// caller's record is left as it was.
//
// A connection belongs to one thread (a desktop program's user-interface thread): every call
// and every dispatch of incoming calls (the prompts of an advised sink) runs there. A program
// keeps one connection (shared_client()); a bus_watch (control/bus_watch.h) tells its event
// loop when the connection has something to dispatch, so no window waits on the bus.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "control/control_records.h"
#include "control/result_codes.h"
#include "platform/ipc/bus_server.h"

struct sd_bus;
struct sd_bus_slot;

namespace qr::control {

class event_sink;

class client {
 public:
  client();
  ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  // Connects to the bus named by QR_BUS_ADDRESS, or to the system bus. False on failure.
  bool connect();
  // Connects to the bus at `address` (the system bus when empty).
  bool connect(const std::string& address);
  bool connected() const;
  // How long a call waits for its answer; 0 is sd-bus's default (25 s).
  void set_call_timeout(uint64_t microseconds);

  // Whether the service holds its name on this connection's bus: 1 yes, 0 no, -1 unknown.
  int service_present();

  // The connection's descriptor, the poll events it waits for and the time (CLOCK_MONOTONIC,
  // microseconds; UINT64_MAX for none) by which it wants to be dispatched even without input.
  int fd() const;
  short poll_events() const;
  uint64_t deadline() const;
  // Runs every incoming message that is waiting (prompts to an advised sink among them).
  void dispatch();

  hresult Open(_QR_ENVIRONMENT& environment);
  hresult Close(uint32_t caller);
  hresult GetDevices(_QR_DEVICES& devices);
  hresult PluginQuery(_QR_PLUGINS& plugins);
  hresult JobStop(int32_t mode);
  hresult JobGetStatus(_QR_JOBSTATUS& status);
  hresult JobStart(_QR_JOBINFO& job);
  // JobStart with the job's script handed over as `script`, a descriptor of a regular file
  // (a memfd, or a file of the caller's own) read from its start: the service keeps its own
  // copy, chooses the job's key, and answers with both in the record.
  hresult JobStartWithScript(_QR_JOBINFO& job, int script);
  hresult Progress(int32_t shown);
  hresult JobSetStatus(_QR_JOBSTATUS& status);
  hresult GetStatus(_QR_STATUS& status);
  hresult CdGetDriveCount(int32_t& count);
  hresult CdGetDriveVendor(int32_t drive, std::string& vendor);
  hresult CdGetDriveLetter(int32_t drive, std::string& letter);
  hresult CdOpenDrive(int32_t drive, int32_t& result);
  hresult CdIsMediaLoaded(int32_t& result);
  hresult CdGetDiscFreeSpace(int32_t& result);
  hresult CdIsDiscEmpty(int32_t& result);
  hresult CdIsDiscReWritable(int32_t& result);
  // A quick erase; CdEraseDiscFull blanks the whole disc.
  hresult CdEraseDisc(int32_t& result);
  hresult CdEraseDiscFull(int32_t& result);
  hresult CdWaitForErase(int32_t& result);
  hresult CdInsertIsoItem(const std::string& item, const std::string& folder, int32_t& result);
  hresult CdWriteCD(const std::string& label, int32_t& result);
  hresult CdClearIsoImage();
  hresult CdRemoveIsoItem(const std::string& item, int32_t& result);
  hresult CdEject();
  hresult CdLoad();
  hresult CdGetStatus(_QRCD_STATUS& status);
  hresult CdWaitForWrite();
  hresult JobGetInfo(_QR_JOBINFO& job);
  hresult SetPriority(_QR_STATUS& status);
  hresult GetPriority(_QR_STATUS& status);
  hresult CdGetDriveName(int32_t drive, std::string& name);
  hresult SendResponse(int32_t answer);
  hresult SchUpdate(_QR_SCH_REC& request);
  hresult SchDisplayQueue(_QR_SCH_QUEUE& row);
  hresult SchGetSettings(_QR_SCH_SETTINGS& settings);
  hresult JobGetEmail(_QR_EMAIL_INFO& mail);
  hresult SchControl(int32_t command);
  hresult IsDrCompatible(const std::string& set_file, int32_t& result);
  hresult IsKeyCorrect(const std::string& set_file, const std::string& key, int32_t& result);
  // A change of the catalogue (catalog_records.h), made by the service when the caller may:
  // the record comes back with its RESULT. E_ACCESSDENIED when the caller may not.
  hresult CatalogChange(::qr::CatalogChange& change);
  // Deletes the job log `log_name` of the logs folder, the job history's record of it and the
  // catalogue's mention of it (the sets whose LOG_PTH is `log_path`), for the log's own user
  // or an administrator (E_ACCESSDENIED for anyone else, E_INVALIDARG for a name that is no
  // job log's). `result` 1 when the log was there, 0 when only its records were.
  hresult JobLogDelete(const std::string& log_name, const std::string& log_path, int32_t& result);
  // The caller's own folder for disk sets on an installed system (a host path), which the
  // service makes hers when missing; E_FAIL, saying why, when it cannot be hers.
  hresult OwnSetsFolder(std::string& folder);
  // Of the sets `keys` names (catalogue keys, separated by blanks; at most
  // max_sets_asked of them), those the caller may restore, verify or import from a tape, a
  // changer, a disc or a device server, in the same form: a member's own sets, any for an
  // operator or an administrator. E_INVALIDARG for more keys than that.
  static constexpr size_t max_sets_asked = 4096;
  hresult SetsToTakeBack(const std::string& keys, std::string& takeable);

  // Offers `sink` on this connection at `path` and registers it with the service; the
  // service's cookie comes back in `cookie`. The sink must outlive the advice.
  hresult Advise(event_sink& sink, const std::string& path, uint32_t& cookie);
  // Withdraws the advice: the service sends no more prompts, and the sink leaves the bus.
  hresult Unadvise(uint32_t cookie);

  // Runs after every call, on the connection's thread: a bus_watch re-arms itself here, since
  // a call may have read incoming messages that no longer show on the descriptor.
  void on_call_done(std::function<void()> done) { call_done_ = std::move(done); }

  // The message of the last failed call ("" after a success), for a log.
  const std::string& last_error() const { return last_error_; }

 private:
  hresult call(const char* interface, const char* member, const std::vector<ipc::bus_value>& args,
               std::vector<ipc::bus_value>& results);
  template <class Record>
  hresult record_call(const char* member, Record& record, std::vector<ipc::bus_value> more = {});
  hresult int_call(const char* member, std::vector<ipc::bus_value> args, int32_t& result);
  hresult text_call(const char* member, std::vector<ipc::bus_value> args, std::string& text);
  hresult no_result_call(const char* member, std::vector<ipc::bus_value> args);

  ::sd_bus* bus_ = nullptr;
  ::sd_bus_slot* sink_slot_ = nullptr;
  uint64_t timeout_us_ = 0;
  std::string last_error_;
  std::function<void()> call_done_;
};

// The connection of this process, connected on first use (to QR_BUS_ADDRESS or the system
// bus). Check connected() before relying on it.
client& shared_client();

}  // namespace qr::control
