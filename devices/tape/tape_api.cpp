/*
 * Offers tape streams through plain functions whose handle is the stream object itself. TapeOpen
 * parses the texts and prepares the drive in one call; TapeReserve and TapeOpenReserved split this
 * in two. Reads, writes, positioning and control calls then go to the stream, with the last read
 * or write result kept for the status query. TapeClose ends the work on a set, but the object
 * lives until TapeRelease, which TapeClose calls itself when the stream is marked
 * reserved_by_prepare.
 */
#include "devices/tape/tape_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/tape/tape_log.h"

namespace qr {
namespace {

// `output_length` carries the room in and the record size out; on a refusal neither it nor the
// output is touched.
int copy_record(const tape_set_header& h, void* output, uint32_t* output_length) {
  if (!output || !output_length || *output_length < set_record_size) return ioctl_bad_argument;
  std::memcpy(output, h.record_bytes(), set_record_size);
  *output_length = set_record_size;
  return 0;
}

// Shared by the whole process and read at each reserve or open, so a change affects later handles
// and leaves open ones as they are. Null gives the plain tape_stream.
tape_stream_maker maker = nullptr;

std::unique_ptr<tape_stream> make_stream() {
  return maker ? maker() : std::make_unique<tape_stream>();
}

}  // namespace

void set_tape_stream_maker(tape_stream_maker m) { maker = m; }

tape_handle TapeReserve(const char* drive) {
  tape_log(1, "Enter reserve tape - tape = %s", drive ? drive : "");
  auto s = make_stream();
  if (!s->parse_open_string(drive ? drive : "")) {
    tape_log(1, "Parse open string failed");
    return nullptr;
  }
  if (!s->reserve_drive()) {
    tape_log(1, "Prepare drive failed");
    return nullptr;
  }
  s->open_text = drive ? drive : "";
  // From here the caller owns the stream. On the failure returns above, the unique_ptr has
  // destroyed it, so no handle is left to release.
  return s.release();
}

tape_handle TapeOpen(const char* drive, const char* mode) {
  const std::string d = drive ? drive : "", m = mode ? mode : "";
  tape_log(1, "Enter open tape - tape = %s  mode = %s", d.c_str(), m.c_str());
  auto s = make_stream();
  int code = 0;
  if (!s->parse_open_string(d) || !s->parse_mode(m, &code)) {
    tape_log(1, "Parse open string failed");
    return nullptr;
  }
  const int r = s->prepare(code);
  if (r != 0) {
    tape_log(1, "Prepare drive failed - %d", r);
    return nullptr;
  }
  s->open_text = d;
  s->mode_text = m;
  tape_log(1, "Open tape returning with handle %08x",
           unsigned(reinterpret_cast<uintptr_t>(s.get())));
  return s.release();
}

// On failure the handle is neither deleted nor released: the caller still owns it and must pass it
// to TapeRelease in the end. The mode text is recorded only on success.
int TapeOpenReserved(tape_handle h, const char* mode) {
  const std::string m = mode ? mode : "";
  tape_log(1, "Enter open reserved tape - mode = %s", m.c_str());
  int code = 0;
  if (!h->parse_mode(m, &code)) return prepare_bad_mode;
  const int r = h->prepare(code);
  if (r == 0) h->mode_text = m;
  return r;
}

int TapeWrite(tape_handle h, const void* data, uint32_t length, uint32_t* count) {
  h->last_result = h->write(static_cast<const uint8_t*>(data), length, count);
  return h->last_result;
}

int TapeRead(tape_handle h, void* buffer, uint32_t length, uint32_t* count) {
  h->last_result = h->read(static_cast<uint8_t*>(buffer), length, count, false);
  return h->last_result;
}

// These four hand the stream's result straight back and, unlike TapeRead and TapeWrite, do not
// store it in last_result here.
int TapeNextMedia(tape_handle h) { return h->next_media(); }
int TapeNextSet(tape_handle h) { return h->next_set(); }
int TapeSeek(tape_handle h, uint64_t offset) { return h->seek(offset); }
int64_t TapeTell(tape_handle h) { return h->tell(); }

int TapeClose(tape_handle h, bool eject) {
  tape_log(1, "Close called with %08x", unsigned(reinterpret_cast<uintptr_t>(h)));
  const int r = h->close_by_mode(eject);
  // The set waits for its next medium: the handle stays as it is.
  if (r == stream_needs_medium) return r;
  h->refresh_status();
  // This deletes the stream, so it comes after the last use of `h`, and the caller must not use
  // the handle again. Without the mark the handle stays valid and still needs TapeRelease.
  if (h->reserved_by_prepare) TapeRelease(h);
  tape_log(1, "Close completed");
  return r;
}

int TapeRelease(tape_handle h) {
  h->release_drive();
  delete h;
  return 0;
}

// Each code that takes a buffer checks its pointer and size before using it. The two header
// queries return 1 when there is no header to give, and an unknown code does nothing and returns
// 0.
int TapeIoctl(tape_handle h, int code, const void* input, uint32_t input_length, void* output,
              uint32_t* output_length) {
  switch (code) {
    case ioctl_debug: {
      // The whole record is read, so a shorter input is refused.
      if (!input || input_length < sizeof(tape_debug_settings)) return ioctl_bad_argument;
      const auto* d = static_cast<const tape_debug_settings*>(input);
      set_tape_log(d->level, d->path ? d->path : "", d->callback);
      return 0;
    }
    case ioctl_write_header:
      if (!input || input_length < set_record_size) return ioctl_bad_argument;
      return h->write_set_header(static_cast<const uint8_t*>(input), input_length);
    case ioctl_medium_header:
      if (!output || !output_length || *output_length < set_record_size) return ioctl_bad_argument;
      h->refresh_status();
      if (!h->header_known()) return 1;
      return copy_record(h->current_header(), output, output_length);
    case ioctl_written_header:
      if (!output || !output_length || *output_length < set_record_size) return ioctl_bad_argument;
      if (h->written_header().empty()) return 1;
      return copy_record(h->written_header(), output, output_length);
    case ioctl_status: {
      if (!output || !output_length || *output_length < sizeof(tape_status)) return ioctl_bad_argument;
      const tape_status s{h->refresh_status(), 0, h->last_result};
      std::memcpy(output, &s, sizeof s);
      *output_length = sizeof s;
      return 0;
    }
    case ioctl_key: {
      if (!input || input_length < 20) return ioctl_bad_argument;
      int32_t length = 0;
      std::memcpy(&length, input, sizeof length);
      // The input is a 4-byte length followed by the key bytes. With 20 bytes of input a length of
      // 16 passes and 17 is refused, as it would read past the end.
      if (length < 0 || uint32_t(length) > input_length - sizeof length) return ioctl_bad_argument;
      return h->set_key(static_cast<const uint8_t*>(input) + sizeof length, size_t(length)) == 0
                 ? 0
                 : ioctl_bad_argument;
    }
    case ioctl_rewind: return h->rewind();
    case ioctl_retension: return h->retension();
    case ioctl_eject: return h->eject();
    case ioctl_erase: return h->erase();
    default: return 0;
  }
}

// Null means that the tables did not load, that no drive matched or that memory ran out. Otherwise
// the caller owns the array and each string in it, and returns them with free.
char** TapeListDrives() {
  scsi_drive drive;
  if (!drive.load_tables()) return nullptr;
  auto& drives = drive.tables().matched().drives();
  if (drives.empty()) return nullptr;
  // The extra zeroed entry is the null that ends the list.
  auto** list = static_cast<char**>(std::calloc(drives.size() + 1, sizeof(char*)));
  if (!list) return nullptr;
  size_t n = 0;
  for (auto& d : drives) {
    // One drive object is pointed at each matched drive in turn, so the queries below must follow
    // this call.
    drive.select(&d);
    std::string slots, units, kind = "tape";
    if (scsi_changer* c = drive.changer()) {
      kind = "autotape";
      c->read_element_status();
      slots = std::to_string(c->element_list(element_storage).size());
      units = std::to_string(c->element_list(element_drive).size());
    }
    const int unit = drive.test_unit_ready();
    // Nine fields in fixed order. For a drive without a changer the slot and unit counts are empty
    // but keep their tabs, so the later fields do not shift.
    const std::string text = d.name + "\t" + d.vendor + "\t" + d.model + "\t" + kind + "\t" +
                             slots + "\t" + units + "\t" +
                             std::to_string(drive.reservation_state(scsi_address(d.address))) +
                             "\t" + ((unit & unit_ready) ? "1" : "0") + "\t" +
                             ((unit & unit_write_protected) ? "1" : "0");
    list[n++] = strdup(text.c_str());
  }
  return list;
}

}  // namespace qr
