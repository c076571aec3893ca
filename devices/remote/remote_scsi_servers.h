#pragma once
// remote_scsi_servers: the SCSI buses of remote SCSI servers, numbered after this computer's
// own buses. Servers are found by discovery and connected once; each tells how many buses it
// has ("BUS#") and, when first needed, which devices they hold ("DVCS"). INQUIRY on a remote
// bus is answered from that list; every other request goes to the device's
// remote_scsi_device. Servers get "DISC" when the object goes.
//
// Used by one thread at a time; the devices' exchanges with one server are serialised by
// that server's link lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/remote/netvals.h"
#include "devices/remote/remote_scsi_device.h"
#include "devices/remote/scsi_discovery.h"
#include "devices/remote/scsi_link.h"

namespace qr::dev::rscsi {

inline constexpr int max_servers = 32;
inline constexpr int max_remote_buses = 64;
inline constexpr int targets_per_bus = 16;
inline constexpr int luns_per_target = 8;
inline constexpr int devices_per_bus = 128;
inline constexpr size_t device_record_size = 40;
inline constexpr size_t max_device_records = 64;
inline constexpr size_t scan_reply_room = 2572;
inline constexpr size_t scan_header_size = 12;
inline constexpr size_t inquiry_size = 36;

class remote_scsi_servers {
 public:
  remote_scsi_servers() = default;
  ~remote_scsi_servers() { disconnect_all(); }
  remote_scsi_servers(const remote_scsi_servers&) = delete;
  remote_scsi_servers& operator=(const remote_scsi_servers&) = delete;

  // Discovers and connects the servers; their buses are numbered from first_bus on. 1 when
  // servers were found (whether or not each one connected), 0 otherwise.
  int connect(const netvals& settings, int first_bus);
  // Connects the servers given, as connect does with those it found.
  void connect_servers(const std::vector<discovered_server>& found, int first_bus);

  int server_count() const { return int(servers_.size()); }
  bool server_is_connected(int index) const;
  std::string server_name(int index) const;
  bool server_is_local(int index) const;
  // Remote buses in all.
  int bus_count() const;

  // Runs the request on the bus named by its adapter byte (this computer's numbering). An
  // adapter that is no remote bus gives request_invalid_adapter.
  void execute(scsi_request& request);

  void disconnect_server(int index);
  void disconnect_all();

 private:
  struct server {
    discovered_server found;
    std::unique_ptr<scsi_link> link;
    int buses = 0;
    int first_bus = 0;
    bool scanned = false;
    std::vector<uint8_t> records;  // device records as received
    std::vector<std::unique_ptr<remote_scsi_device>> devices;  // bus * 128 + target * 8 + LUN
  };
  bool query_buses(server& s, int room);
  bool scan(server& s);
  void inquiry(server& s, uint8_t bus_on_server, scsi_request& request);
  void last_resort(server& s, uint8_t bus_on_server, scsi_request& request);

  std::vector<std::unique_ptr<server>> servers_;
};

}  // namespace qr::dev::rscsi
