/*
 * Opens schedule scripts and keeps a registry record of who registered each schedule and what its
 * script file was. A `registering` object puts a registration into a slot of its thread; while it
 * lives, record_pending_registration on that thread writes the slot under a schedule's key, with
 * the script path of the row. find_registration reads the record back and gives nothing unless
 * every value is present. The record is found by REC_ID alone, so it has to be moved or dropped
 * whenever the row's key changes or the row goes.
 */
#include "scheduler/schedule_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/drive_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/reg_value.h"

namespace qr::planner {
namespace {

constexpr char16_t registrations_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Schedules";
constexpr char16_t user_value[] = u"User";
constexpr char16_t owner_value[] = u"ScriptOwner";
constexpr char16_t type_value[] = u"ScriptType";
constexpr char16_t links_value[] = u"ScriptLinks";
constexpr char16_t path_value[] = u"Script";

// Set by `registering` for the calls of its thread.
thread_local std::optional<schedule_registration> pending;

std::u16string key_path(std::string_view rec_id) {
  return std::u16string(registrations_key) + u"\\" + fs::from_utf8(std::string(rec_id));
}

// True only when the key and all of its values were written. `others_write` is not stored, so a
// record read back has it false.
bool record(std::string_view rec_id, const schedule_registration& r) {
  reg::key k;
  if (reg::key::create(reg::hive::local_machine, key_path(rec_id), k) != reg::ok) return false;
  return k.set_value(user_value, reg::value::dword(r.user)) == reg::ok &&
         k.set_value(owner_value, reg::value::dword(r.script.owner)) == reg::ok &&
         k.set_value(type_value, reg::value::dword(r.script.type)) == reg::ok &&
         k.set_value(links_value, reg::value::dword(r.script.links)) == reg::ok &&
         k.set_value(path_value, reg::value::text(fs::from_utf8(r.script_path))) == reg::ok;
}

}  // namespace

int open_schedule_script(std::string_view windows_path, script_facts& facts, std::string& why) {
  fs::guard_result refusal;
  int fd = -1;
  fs::guarded_open_in_drive(fs::from_utf8(std::string(windows_path)), O_RDONLY,
                            fs::entry_rule{fs::entry_kind::file}, refusal, fd);
  if (fd < 0) {
    why = fs::guard_message(refusal, windows_path);
    return -1;
  }
  struct stat st {};
  // The facts are taken from the open descriptor, not from the path, so they describe the very
  // file that will be read even if the name is pointed elsewhere meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = std::string(windows_path) + " cannot be examined.";
    ::close(fd);
    return -1;
  }
  // A regular file of mode 0664 gives S_IFREG as its type and `others_write` true, because the
  // group may write it.
  facts = {st.st_uid, uint32_t(st.st_mode & S_IFMT), uint32_t(st.st_nlink),
           (st.st_mode & (S_IWGRP | S_IWOTH)) != 0};
  // The descriptor now belongs to the caller, who must close it; the failing paths above return
  // none.
  return fd;
}

// There is one slot per thread and no stack: a second object replaces the first one's
// registration, and the end of either empties the slot.
registering::registering(const schedule_registration& registration) { pending = registration; }
registering::~registering() { pending.reset(); }

std::optional<schedule_registration> find_registration(std::string_view rec_id) {
  reg::key k;
  if (reg::key::open(reg::hive::local_machine, key_path(rec_id), k) != reg::ok)
    return std::nullopt;
  schedule_registration r;
  if (k.query_dword(user_value, r.user) != reg::ok ||
      k.query_dword(owner_value, r.script.owner) != reg::ok ||
      k.query_dword(type_value, r.script.type) != reg::ok ||
      k.query_dword(links_value, r.script.links) != reg::ok)
    return std::nullopt;
  std::u16string path;
  if (k.query_text(path_value, path) != reg::ok) return std::nullopt;
  r.script_path = fs::to_utf8(path);
  return r;
}

bool record_pending_registration(std::string_view rec_id, std::string_view script) {
  if (!pending) return true;
  // Works on a copy, so the pending registration stays unchanged for further rows while the path
  // recorded is that of this row.
  schedule_registration r = *pending;
  r.script_path = script;
  return record(rec_id, r);
}

bool registration_pending() { return pending.has_value(); }

void forget_registration(std::string_view rec_id) {
  reg::key k;
  if (reg::key::open(reg::hive::local_machine, registrations_key, k) == reg::ok)
    k.delete_subkey(fs::from_utf8(std::string(rec_id)));
}

// The old record is read before anything is deleted. `to` is cleared even when `from` has no
// record, so that a schedule never takes over one left under its new key. The two keys must
// differ, or the last step would delete the record just written.
void move_registration(std::string_view from, std::string_view to) {
  const std::optional<schedule_registration> r = find_registration(from);
  forget_registration(to);
  if (r) record(to, *r);
  forget_registration(from);
}

}  // namespace qr::planner
