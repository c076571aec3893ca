/*
 * Carries out medium changer commands by renaming tape files between folders, so the files
 * themselves show which elements are full. Each command that deals with elements builds an
 * element_map from the settings, which lays out the addresses and opens the drives' folders, and
 * then moves a tape or formats a status or mode page from it. The state adds what the files cannot
 * tell: where a tape came from and whether the changer filled a port. A move checks its addresses
 * first, then updates the drive it leaves, renames the file, updates the drive it enters and
 * records the source.
 */
#include "platform/scsi/emulated_changer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_tape.h"
#include "platform/scsi/folder_lock.h"
#include "platform/scsi/scsi_opcodes.h"

namespace qr::scsi {
namespace {

// The values go into the status and mode pages as they are and also serve as numbers: loops run
// from 1 to 4, and reaches() turns type t into bit t - 1.
enum element_type : uint8_t { transport_element = 1, storage_element = 2, port_element = 3,
                              drive_element = 4 };

constexpr uint8_t page_address_assignment = 0x1D;
constexpr uint8_t page_transport_geometry = 0x1E;
constexpr uint8_t page_capabilities = 0x1F;
constexpr uint8_t page_all = 0x3F;
constexpr size_t descriptor_size = 12;
constexpr size_t volume_tag_size = 36;

struct element {
  uint8_t type = 0;
  int address = 0;
  std::string medium;  // the tape file's name in `dir` when the element is full
  std::string drive;   // a drive element's folder
  int index = 0;       // within its kind
  const device_folder* dir = nullptr;  // the changer's folder, or the drive's
};

// The file's presence is what makes an element full, so a tape file put into the folder by hand
// counts at the next command.
bool full(const element& e) { return e.dir->has_file(e.medium); }

// Swaps the last four characters, so "slot3.tap" gives "slot3.tag"; the name passed in has to end
// in a suffix of that length.
std::string tag_name(const std::string& medium) {
  return medium.substr(0, medium.size() - 4) + ".tag";
}

// Takes at most 36 bytes and cuts them at the first line break, so a text file ending in a newline
// gives a plain tag. A missing or unreadable tag file gives an empty text.
std::string volume_tag(const element& e) {
  const int fd = e.dir->open_file(tag_name(e.medium), O_RDONLY);
  if (fd < 0) return "";
  char text[volume_tag_size + 1] = {};
  const ssize_t n = ::read(fd, text, volume_tag_size);
  ::close(fd);
  std::string tag(text, size_t(std::max<ssize_t>(n, 0)));
  return tag.substr(0, tag.find_first_of("\r\n"));
}

// Moves a tape, and its volume tag when it has one, from one element to another.
bool move_tape(const element& from, const element& to) {
  // The tape goes first and decides the result. Having no tag file is normal, so the outcome of
  // the second rename is dropped.
  if (!from.dir->move_file(from.medium, *to.dir, to.medium)) return false;
  (void)from.dir->move_file(tag_name(from.medium), *to.dir, tag_name(to.medium));
  return true;
}

// The changer's elements, in the order the pages report them.
class element_map {
 public:
  // Unless the settings give addresses, each kind starts where the one before it ends: one
  // transport, two drives and five slots put the transport at 0, the drives at 1 and 2, the slots
  // at 3 to 7 and the first port at 8. Drives are counted up to the first missing number, so
  // drive0 and drive2 without drive1 count as one drive.
  explicit element_map(const emulated_context& ctx) {
    const auto& s = ctx.settings;
    const int transports = int(s.number("transports", 1));
    int drives = 0;
    while (s.has("drive" + std::to_string(drives))) ++drives;
    const int slots = int(s.number("slots", 0));
    const int ports = int(s.number("ports", 0));
    const int first_transport = int(s.number("first_transport", 0));
    const int first_drive = int(s.number("first_drive", first_transport + transports));
    const int first_slot = int(s.number("first_slot", first_drive + drives));
    const int first_port = int(s.number("first_port", first_slot + slots));
    // Elements are appended by type and by rising address within a type, so range() can take the
    // first match of a type as its lowest address.
    add(ctx, transport_element, first_transport, transports, "transport");
    add(ctx, storage_element, first_slot, slots, "slot");
    add(ctx, port_element, first_port, ports, "port");
    for (int i = 0; i < drives; ++i) {
      element e{drive_element, first_drive + i, tape_medium_file,
                s.text("drive" + std::to_string(i)), i, nullptr};
      // Each folder sits behind its own pointer, so the address kept in the element stays valid
      // while drives_ grows. It is valid only as long as this map lives.
      drives_.push_back(std::make_unique<device_folder>(e.drive));
      e.dir = drives_.back().get();
      e.dir->keep_medium_private(e.medium);
      elements_.push_back(e);
    }
  }

  const std::vector<element>& all() const { return elements_; }
  // Null for an address no element has, which callers must expect since the address comes from the
  // command. The pointer leads into elements_ and must not outlive the map.
  const element* at(int address) const {
    for (const auto& e : elements_)
      if (e.address == address) return &e;
    return nullptr;
  }
  // First address and count of a type.
  std::pair<int, int> range(uint8_t type) const {
    int first = 0, count = 0;
    for (const auto& e : elements_) {
      if (e.type != type) continue;
      if (count++ == 0) first = e.address;
    }
    return {first, count};
  }
  const element* first_of(uint8_t type) const {
    for (const auto& e : elements_)
      if (e.type == type) return &e;
    return nullptr;
  }

 private:
  void add(const emulated_context& ctx, uint8_t type, int first, int count, const char* name) {
    for (int i = 0; i < count; ++i) {
      elements_.push_back({type, first + i, name + std::to_string(i) + ".tap", "", i, ctx.dir});
      // A tape in a slot holds sets as one in a drive does; it only moves, so it is put right
      // where the changer finds it.
      ctx.dir->keep_medium_private(elements_.back().medium);
    }
  }
  std::vector<element> elements_;
  std::vector<std::unique_ptr<device_folder>> drives_;  // each drive element's folder
};

// Destinations a source type reaches (bit 0 transport, 1 storage, 2 import/export, 3 drive).
uint8_t reachable_from(uint8_t type, bool direct) {
  // With direct=0 a slot gives 0x07, which lacks the drive bit 0x08, and a drive gives 0x01, so a
  // tape has to pass through a transport element both ways. The capabilities page and the check in
  // move() both use these masks, which keeps what is reported and what is allowed the same.
  if (type == transport_element) return 0x0E;
  if (direct) return 0x0F;
  return type == drive_element ? 0x01 : 0x07;
}

bool reaches(uint8_t from, uint8_t to, bool direct) {
  return reachable_from(from, direct) & (1u << (to - 1));
}

// Changes a drive's state as its medium comes or goes, under the drive's own lock.
bool update_drive(const device_folder& folder, bool arriving, bool needs_unload,
                  bool& refused) {
  // Settings and state are read only once the lock is held, because a command running on the drive
  // may be changing the state.
  folder_lock lock(folder);
  emulated_context drive;
  drive.folder = folder.path();
  drive.dir = &folder;
  if (!lock.held() || !drive.settings.load(folder, settings_file) ||
      !drive.state.load(folder, state_file))
    return false;
  // A drive with no "loaded" record counts as loaded. A refusal returns true with `refused` set
  // and nothing saved, which lets move() tell it from a failure to reach the drive's files.
  if (!arriving && needs_unload && drive.state.number("loaded", 1)) {
    refused = true;
    return true;
  }
  // The drive starts at the beginning of whatever comes next. arm_after_load writes into this same
  // state, so it has to run before the save.
  drive.state.set("loaded", arriving ? 1 : 0);
  drive.state.set("position", 0);
  drive.state.set("block", 0);
  if (arriving) arm_after_load(drive);
  return drive.state.save(folder, state_file);
}

// A transport address of 0 is not looked up; any other value must name a transport element.
// Changes to ctx.state are written out later by emulated_port::execute.
emulated_answer move(emulated_context& ctx, int transport, int source, int destination) {
  const element_map map(ctx);
  const element* from = map.at(source);
  const element* to = map.at(destination);
  const element* via = transport ? map.at(transport) : nullptr;
  if (!from || !to || (transport && (!via || via->type != transport_element)))
    return illegal_request(0x21, 0x01);  // invalid element address
  if (!full(*from)) return illegal_request(0x3B, 0x0E);  // source empty
  // Tested before the destination check, which would otherwise report the element as occupied by
  // its own tape.
  if (source == destination) return emulated_answer::good();
  if (full(*to)) return illegal_request(0x3B, 0x0D);  // destination full
  if (!reaches(from->type, to->type, ctx.settings.number("direct", 1) != 0))
    return illegal_request(0x3B, 0x00);
  bool refused = false;
  // The drive being left is updated before the rename because it may refuse to give up its tape;
  // the drive being entered is updated only when the tape is there.
  if (from->type == drive_element &&
      !update_drive(*from->dir, false, ctx.settings.flag("needs_unload"), refused))
    return emulated_answer::fail(make_sense(key_hardware_error, 0x44, 0));
  if (refused) return illegal_request(0x53, 0x02);  // medium removal prevented
  if (!move_tape(*from, *to)) return emulated_answer::fail(make_sense(key_hardware_error, 0x44, 0));
  if (to->type == drive_element) update_drive(*to->dir, true, false, refused);

  const std::string from_key = "source." + std::to_string(source);
  // The origin follows the tape until it leaves a slot again. A move from slot 3 to drive 1
  // records source.1 = 3, and a further move to port 8 carries that 3 over as source.8 and drops
  // source.1. A tape with no record counts as coming from where it is now.
  const int64_t origin = from->type == storage_element ? source
                                                       : ctx.state.number(from_key, source);
  ctx.state.erase(from_key);
  ctx.state.set("source." + std::to_string(destination), origin);
  ctx.state.erase("placed." + std::to_string(source));
  if (to->type == port_element) ctx.state.set("placed." + std::to_string(destination), 1);
  return emulated_answer::good();
}

void append_descriptor(std::vector<uint8_t>& out, const element& e, const emulated_context& ctx,
                       bool tags) {
  // Twelve bytes go out without a tag and 48 with one; the last four bytes of the tag field stay
  // zero.
  uint8_t d[descriptor_size + volume_tag_size] = {};
  put_be(d, 2, e.address);
  const bool loaded = full(e);
  d[2] = loaded ? 0x01 : 0x00;
  if (e.type == port_element) {
    d[2] |= 0x30 | 0x08;  // import and export enabled, accessible
    // A tape in a port without a "placed" mark was not put there by a move, so it is reported as
    // brought in by an operator.
    if (loaded && !ctx.state.flag("placed." + std::to_string(e.address))) d[2] |= 0x02;
  }
  if (e.type == drive_element) {
    d[2] |= 0x08;
    int target = 0, lun = 0;
    const std::string where = ctx.settings.text("drive" + std::to_string(e.index) + "_address");
    // Both numbers must parse: "5:0" gives d[6] = 0x30 and d[7] = 5, while anything less leaves
    // both bytes zero and so not marked valid.
    if (std::sscanf(where.c_str(), "%d:%d", &target, &lun) == 2) {
      d[6] = uint8_t(0x30 | (lun & 0x07));  // id and LUN valid
      d[7] = uint8_t(target);
    }
  }
  const std::string key = "source." + std::to_string(e.address);
  // A record may outlast a tape taken away by hand, so it is shown only while the element is full.
  if (loaded && ctx.state.has(key)) {
    d[9] = 0x80;
    put_be(d + 10, 2, ctx.state.number(key));
  }
  if (tags) {
    std::memset(d + descriptor_size, ' ', 32);
    const std::string tag = loaded ? volume_tag(e) : "";
    std::memcpy(d + descriptor_size, tag.data(), std::min<size_t>(32, tag.size()));
    if (!loaded) std::memset(d + descriptor_size, 0, 32);
  }
  out.insert(out.end(), d, d + descriptor_size + (tags ? volume_tag_size : 0));
}

emulated_answer read_element_status(const command& cmd, const emulated_context& ctx) {
  const bool tags = cmd.cdb[1] & 0x10;
  const uint8_t only = cmd.cdb[1] & 0x0F;
  if (tags && ctx.settings.number("voltags", 1) == 0) return invalid_field_in_cdb();
  if (only > drive_element) return invalid_field_in_cdb();
  const int start = int(get_ube(&cmd.cdb[2], 2));
  // One count covers the whole request and runs on from each type's page to the next.
  int left = int(get_ube(&cmd.cdb[4], 2));
  const size_t allocation = size_t(get_ube(&cmd.cdb[7], 3));
  const element_map map(ctx);
  std::vector<uint8_t> out(8, 0);
  int reported = 0, first = -1;
  for (uint8_t type = transport_element; type <= drive_element; ++type) {
    if (only && only != type) continue;
    std::vector<uint8_t> descriptors;
    for (const auto& e : map.all()) {
      if (e.type != type || e.address < start || left == 0) continue;
      append_descriptor(descriptors, e, ctx, tags);
      if (first < 0) first = e.address;
      ++reported;
      --left;
    }
    if (descriptors.empty()) continue;
    uint8_t page[8] = {type, uint8_t(tags ? 0x80 : 0)};
    put_be(page + 2, 2, descriptor_size + (tags ? volume_tag_size : 0));
    put_be(page + 5, 3, descriptors.size());
    out.insert(out.end(), page, page + 8);
    out.insert(out.end(), descriptors.begin(), descriptors.end());
  }
  put_be(&out[0], 2, first < 0 ? 0 : first);
  put_be(&out[2], 2, reported);
  // Lengths leave out the 8-byte header they stand in: five slots with tags make 5 * 48 = 240
  // bytes in their page and, if alone, 248 here. They describe the whole report even when
  // answer_data cuts it short, so the initiator can learn how much room to offer.
  put_be(&out[5], 3, out.size() - 8);
  return answer_data(cmd, out, allocation);
}

void append_mode_page(std::vector<uint8_t>& out, uint8_t code, const emulated_context& ctx) {
  const element_map map(ctx);
  const bool direct = ctx.settings.number("direct", 1) != 0;
  if (code == page_address_assignment) {
    uint8_t p[20] = {page_address_assignment, 0x12};
    int at = 2;
    for (uint8_t type : {transport_element, storage_element, port_element, drive_element}) {
      const auto [first, count] = map.range(type);
      put_be(p + at, 2, first);
      put_be(p + at + 2, 2, count);
      at += 4;
    }
    out.insert(out.end(), p, p + sizeof p);
  } else if (code == page_transport_geometry) {
    const uint8_t p[4] = {page_transport_geometry, 0x02, 0, 0};
    out.insert(out.end(), p, p + sizeof p);
  } else if (code == page_capabilities) {
    uint8_t p[20] = {page_capabilities, 0x12, 0x0F};
    // Types 1 to 4 land in bytes 4 to 7.
    for (uint8_t type = transport_element; type <= drive_element; ++type)
      p[3 + type] = reachable_from(type, direct);
    out.insert(out.end(), p, p + sizeof p);
  }
}

emulated_answer mode_sense(const command& cmd, const emulated_context& ctx) {
  const uint8_t page = cmd.cdb[2] & 0x3F;
  std::vector<uint8_t> out(4, 0);
  if (page == page_all) {
    for (uint8_t code : {page_address_assignment, page_transport_geometry, page_capabilities})
      append_mode_page(out, code, ctx);
  } else if (page == page_address_assignment || page == page_transport_geometry ||
             page == page_capabilities) {
    append_mode_page(out, page, ctx);
  } else {
    return invalid_field_in_cdb();
  }
  // The length byte does not count itself: all three pages make 4 + 20 + 4 + 20 = 48 bytes and a
  // value of 47.
  out[0] = uint8_t(out.size() - 1);
  return answer_data(cmd, out, cmd.cdb[4]);
}

// The vendor form: LOAD/UNLOAD addressed to the changer moves between a slot and the drive.
emulated_answer hp_load_unload(const command& cmd, emulated_context& ctx) {
  if (!ctx.settings.flag("hp_unique")) return invalid_opcode();
  const element_map map(ctx);
  const element* drive = map.first_of(drive_element);
  if (!drive) return illegal_request(0x21, 0x01);
  // The sum is used as an element address: with one drive and the default addresses, a byte of 1
  // means element 2, the first slot.
  const int slot = cmd.cdb[3] + 1;
  return (cmd.cdb[4] & 0x01) ? move(ctx, 0, slot, drive->address)
                             : move(ctx, 0, drive->address, slot);
}

}  // namespace

emulated_answer changer_load_drive(const std::string& changer_folder, int source,
                                   emulated_context& drive) {
  const device_folder folder(changer_folder);
  emulated_context changer;
  changer.folder = changer_folder;
  changer.dir = &folder;
  if (!changer.settings.load(folder, settings_file) || !changer.state.load(folder, state_file))
    return emulated_answer::fail(make_sense(key_hardware_error, 0x44, 0));
  const element_map map(changer);
  const element* from = map.at(source);
  const element* to = nullptr;
  // The drive is found by comparing folder names as text, so the changer's setting has to spell
  // the path just as the drive's own port does.
  for (const auto& e : map.all())
    if (e.type == drive_element && e.drive == drive.folder) to = &e;
  if (!from || !to) return illegal_request(0x21, 0x01);
  if (!full(*from)) return illegal_request(0x3B, 0x0E);
  if (full(*to)) return illegal_request(0x3B, 0x0D);
  if (!move_tape(*from, *to)) return emulated_answer::fail(make_sense(key_hardware_error, 0x44, 0));
  const std::string from_key = "source." + std::to_string(source);
  changer.state.set("source." + std::to_string(to->address),
                    from->type == storage_element ? source : changer.state.number(from_key, source));
  changer.state.erase(from_key);
  // The port running this command saves only the drive's state, so the changer's has to be saved
  // here. update_drive is not used because it would take the drive's lock, which the caller
  // already holds.
  changer.state.save(folder, state_file);
  drive.state.set("loaded", 1);
  drive.state.set("position", 0);
  drive.state.set("block", 0);
  arm_after_load(drive);
  return emulated_answer::good();
}

emulated_answer emulated_changer::handle(const command& cmd, emulated_context& ctx) {
  switch (cmd.cdb[0]) {
    // Nothing needs to be scanned, since each command that deals with elements looks at the
    // folders afresh.
    case op_initialize_element_status:
    case op_prevent_allow:
      return emulated_answer::good();
    case op_mode_sense6:
      return mode_sense(cmd, ctx);
    case op_read_element_status:
      return read_element_status(cmd, ctx);
    case op_move_medium:
      return move(ctx, int(get_ube(&cmd.cdb[2], 2)), int(get_ube(&cmd.cdb[4], 2)),
                  int(get_ube(&cmd.cdb[6], 2)));
    case op_load_unload:
      return hp_load_unload(cmd, ctx);
    default:
      return invalid_opcode();
  }
}

}  // namespace qr::scsi
