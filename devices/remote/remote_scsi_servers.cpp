/*
 * Routes SCSI requests for remote buses to the server that owns the bus. Connecting gives a server
 * a contiguous range of adapter numbers; execute finds the range holding the request's adapter and
 * turns it into the server's own bus number. A scan, run when a request first needs it, supplies
 * both the records that answer INQUIRY and the table of device objects. Requests without a device
 * object go through last_resort as single exchanges. A server's entry outlives its connection, so
 * indexes and bus numbers stay put after a disconnect.
 */
#include "devices/remote/remote_scsi_servers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/debug_channel.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr::dev::rscsi {
namespace {

constexpr char request_buses[] = "BUS#";
constexpr char request_disconnect[] = "DISC";
constexpr uint8_t scan_request[12] = {'D', 'V', 'C', 'S', ' ', ' ', ' ', ' ', 0, 0, 0, 0};
constexpr size_t bus_reply_room = 1024;
constexpr uint8_t tape_type = 1;

// Bytes 03 02 01 00 give 00010203h: LUN 3 in the low byte, then target 2, then bus 1.
uint32_t record_address(const uint8_t* record) {
  return uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
         uint32_t(record[3]) << 24;
}

}  // namespace

int remote_scsi_servers::connect(const netvals& settings, int first_bus) {
  const std::vector<discovered_server> found = remote_scsi_discover(settings);
  if (found.empty()) return 0;
  connect_servers(found, first_bus);
  return 1;
}

// A server that cannot be connected or gives no usable bus count is skipped and uses up no bus
// numbers. With first_bus 2, servers of 1 and 3 buses get bus 2 and buses 3 to 5.
void remote_scsi_servers::connect_servers(const std::vector<discovered_server>& found,
                                          int first_bus) {
  // Counting the buses already held lets a later call with the same first_bus carry on after them.
  int next_bus = first_bus + bus_count();
  for (const discovered_server& d : found) {
    if (servers_.size() >= size_t(max_servers)) break;
    dbg_printf("Connecting to: %s", d.name.c_str());
    auto s = std::make_unique<server>();
    s->found = d;
    s->link = std::make_unique<scsi_link>();
    if (s->link->connect(d.address, d.port) != 0) continue;
    // Room shrinks as servers are added; at 0, query_buses turns down any count.
    const int room = max_remote_buses - bus_count();
    if (!query_buses(*s, room)) {
      s->link->disconnect();
      continue;
    }
    s->first_bus = next_bus;
    next_bus += s->buses;
    servers_.push_back(std::move(s));
  }
}

bool remote_scsi_servers::query_buses(server& s, int room) {
  // The extra zero byte ends the text for atoi even when the reply fills the whole room.
  uint8_t reply[bus_reply_room + 1] = {};
  size_t length = 0;
  if (s.link->send_packet(request_buses, 4) != packet_ok ||
      s.link->receive_packet_fixed(reply, bus_reply_room, length) != packet_ok) {
    dbg_printf("SSL:Send to server error (Bus) server %s", s.found.name.c_str());
    return false;
  }
  const int buses = std::atoi(reinterpret_cast<const char*>(reply));
  // A count the bus table cannot hold is a broken server, not a reason to overrun it.
  if (buses < 1 || buses > room) return false;
  s.buses = buses;
  // One null slot per possible device, so a lookup by bus, target and LUN works before it is known
  // which devices exist.
  s.devices.resize(size_t(buses) * devices_per_bus);
  return true;
}

int remote_scsi_servers::bus_count() const {
  // Disconnected servers still count, which keeps their bus numbers from being handed out again.
  int n = 0;
  for (const auto& s : servers_) n += s->buses;
  return n;
}

bool remote_scsi_servers::server_is_connected(int index) const {
  return index >= 0 && index < server_count() && servers_[size_t(index)]->link->connected();
}

std::string remote_scsi_servers::server_name(int index) const {
  return index >= 0 && index < server_count() ? servers_[size_t(index)]->found.name : "";
}

bool remote_scsi_servers::server_is_local(int index) const {
  return index >= 0 && index < server_count() && servers_[size_t(index)]->link->is_local();
}

// Succeeds at once after an earlier good scan. A failure leaves scanned unset, so a later request
// can try again.
bool remote_scsi_servers::scan(server& s) {
  if (s.scanned) return true;
  const int index = int(std::find_if(servers_.begin(), servers_.end(),
                                     [&](const auto& o) { return o.get() == &s; }) -
                        servers_.begin());
  std::vector<uint8_t> reply(scan_reply_room);
  size_t length = 0;
  if (s.link->send_packet(scan_request, sizeof scan_request) != packet_ok) {
    dbg_printf("SSL:Send to server error (Scan) server %d", index);
    return false;
  }
  if (s.link->receive_packet_fixed(reply.data(), reply.size(), length) != packet_ok) {
    dbg_printf("SSL:Recv from server error (Scan) server %d", index);
    return false;
  }
  if (length < scan_header_size || std::memcmp(reply.data(), "ERR0", 4) == 0) {
    dbg_printf("SSL:Format error (Scan) server %d", index);
    return false;
  }
  s.scanned = true;
  // The reply room of 2572 bytes is the 12-byte header plus 64 records of 40. Only whole records
  // count: a reply of 100 bytes gives (100 - 12) / 40 = 2, and the last 8 bytes are dropped.
  const size_t count = std::min((length - scan_header_size) / device_record_size, max_device_records);
  s.records.assign(reply.begin() + scan_header_size,
                   reply.begin() + long(scan_header_size + count * device_record_size));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = s.records.data() + i * device_record_size;
    const uint32_t address = record_address(record);
    const int lun = int(address & 0xFF), target = int((address >> 8) & 0xFF),
              bus = int((address >> 16) & 0xFF);
    // An address outside the table gets no device object, though its record stays in the list that
    // inquiry searches.
    if (bus >= s.buses || target >= targets_per_bus || lun >= luns_per_target) continue;
    // Byte 4 starts the stored INQUIRY data, whose low five bits are the device type.
    const bool tape = (record[4] & 0x1F) == tape_type;
    // Bus 1, target 2, LUN 3 lands in slot 128 + 16 + 3 = 147. A repeated address replaces the
    // earlier object.
    s.devices[size_t(bus * devices_per_bus + target * luns_per_target + lun)] =
        std::make_unique<remote_scsi_device>(*s.link, uint8_t(bus), tape);
  }
  return true;
}

void remote_scsi_servers::inquiry(server& s, uint8_t bus_on_server, scsi_request& request) {
  // This status stands unless a record matches below.
  request.status = scsi::request_no_device;
  // Devices of a server on this computer are this computer's own: listed once, locally.
  if (!scan(s) || s.records.empty() || s.link->is_local()) return;
  const uint32_t wanted = uint32_t(bus_on_server) << 16 | uint32_t(request.target) << 8 | request.lun;
  for (size_t at = 0; at + device_record_size <= s.records.size(); at += device_record_size) {
    const uint8_t* record = s.records.data() + at;
    if (record_address(record) != wanted) continue;
    const size_t n = std::min<size_t>(inquiry_size, request.data_length);
    if (request.data != nullptr && n > 0) std::memcpy(request.data, record + 4, n);
    request.moved = uint32_t(n);
    request.status = scsi::request_complete;
    // Asking for more than the 36 stored bytes ends as an error with the shortfall in sense byte
    // 11: a request for 96 bytes gets 36 and reports 60. The shortfall is capped at 255 to fit its
    // byte.
    if (request.data_length > inquiry_size) {
      request.sense.fill(0);
      request.sense[0] = 0x70;
      request.sense[7] = 6;
      request.sense[11] = uint8_t(std::min<uint32_t>(request.data_length - inquiry_size, 0xFF));
      request.status = scsi::request_error;
    }
    return;
  }
}

void remote_scsi_servers::last_resort(server& s, uint8_t bus_on_server, scsi_request& request) {
  // A one-off exchange still takes the server's lock: without it, it could fall into the
  // middle of another device's read stream.
  dbg_printf("SSL:Command processed by LAST RESORT");
  std::lock_guard<std::mutex> hold(s.link->exchange_lock());
  const std::vector<uint8_t> packet = srb_request(request, bus_on_server, mode_single, 0);
  std::vector<uint8_t> payload;
  if (s.link->send_packet(packet.data(), packet.size()) != packet_ok) {
    dbg_printf("SSL:Send packet error");
    return;
  }
  if (s.link->receive_packet(payload) != packet_ok) {
    dbg_printf("SSL:Recv packet error");
    return;
  }
  const srb_reply reply = parse_srb_reply(payload);
  if (!reply.valid) return;
  dbg_printf("SSL:Server call successful");
  apply_srb_reply(reply, request);
}

void remote_scsi_servers::execute(scsi_request& request) {
  for (const auto& s : servers_) {
    if (request.adapter < s->first_bus || request.adapter >= s->first_bus + s->buses) continue;
    const auto bus = uint8_t(request.adapter - s->first_bus);
    // Taken before the connection check, so the list of a server already scanned still answers
    // after its link has dropped.
    if (request.cdb[0] == scsi::op_inquiry) return inquiry(*s, bus, request);
    // This return also keeps the code below off the devices table, which disconnect_server
    // empties.
    if (!s->link->connected()) {
      request.status = scsi::request_aborted;
      return;
    }
    // The result is not needed: after a failed scan the slots are still null and the request falls
    // through to last_resort.
    scan(*s);
    // Without these limits, LUN 8 of target 0 would reach the slot of target 1, LUN 0.
    if (request.target < targets_per_bus && request.lun < luns_per_target) {
      auto& device = s->devices[size_t(bus * devices_per_bus + request.target * luns_per_target +
                                       request.lun)];
      if (device) return device->dispatch(request);
    }
    return last_resort(*s, bus, request);
  }
  request.status = scsi::request_invalid_adapter;
}

void remote_scsi_servers::disconnect_server(int index) {
  if (index < 0 || index >= server_count()) return;
  server& s = *servers_[size_t(index)];
  dbg_printf("Disconnecting from: %s", s.found.name.c_str());
  // The devices hold a reference to the link, so they are destroyed before it is closed.
  s.devices.clear();
  s.link->disconnect();
}

void remote_scsi_servers::disconnect_all() {
  for (int i = 0; i < server_count(); ++i) {
    // This has to come before disconnect_server, which closes the socket. On a second run, as when
    // the destructor follows an explicit call, the links are down and nothing is sent.
    if (server_is_connected(i)) servers_[size_t(i)]->link->send_packet(request_disconnect, 4);
    disconnect_server(i);
  }
}

}  // namespace qr::dev::rscsi
