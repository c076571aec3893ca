#include "platform/security/thread_identity.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/security/epoch/identity_epoch.h"
#include "platform/security/epoch/thread_ids.h"

namespace qr::sec {
namespace {

// The raw calls: each changes the calling thread only. Only the effective ids are changed
// (the kernel makes the file-system ids follow them); the real and saved ids stay the
// service's.
long set_groups(const std::vector<uint32_t>& groups) {
  const std::vector<gid_t> list(groups.begin(), groups.end());
  return ::syscall(SYS_setgroups, list.size(), list.data());
}
long set_effective_uid(uint32_t uid) {
  return ::syscall(SYS_setresuid, uid_t(-1), uid_t(uid), uid_t(-1));
}
long set_effective_gid(uint32_t gid) {
  return ::syscall(SYS_setresgid, gid_t(-1), gid_t(gid), gid_t(-1));
}

held_ids held_of(const identity& who) {
  held_ids ids{who.uid, who.gid, who.groups};
  std::sort(ids.groups.begin(), ids.groups.end());
  ids.groups.erase(std::unique(ids.groups.begin(), ids.groups.end()), ids.groups.end());
  return ids;
}

// The calling thread's record, read from the kernel the first time: a thread starts with the
// ids of the thread that started it, which may act as a user.
thread_ids& own_ids() {
  thread_ids& t = this_thread_ids();
  if (t.known) return t;
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  ::getresuid(&ruid, &euid, &suid);
  ::getresgid(&rgid, &egid, &sgid);
  identity first{uint32_t(euid), uint32_t(egid), {}};
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(size_t(std::max(count, 0)));
  if (count > 0 && ::getgroups(count, groups.data()) == count)
    first.groups.assign(groups.begin(), groups.end());
  t.service_uid = uint32_t(suid);
  t.service_gid = uint32_t(sgid);
  t.first = t.now = held_of(first);
  t.known = true;
  return t;
}

bool holds_service_ids(const thread_ids& t) {
  return t.now.uid == t.service_uid && t.now.gid == t.service_gid;
}

// Changes the thread's ids from what it holds to `to`, with only the calls the difference
// needs. False when the system refuses; `now` then says what the thread holds.
bool change_to(thread_ids& t, const held_ids& to) {
  if (t.now == to) return true;
  renew_thread_epoch();  // even a refused change may have changed part of the ids
  // The service's effective id first: it holds the rights to change the groups and group id.
  if (t.now.uid != t.service_uid) {
    if (set_effective_uid(t.service_uid) != 0) return false;
    t.now.uid = t.service_uid;
  }
  if (t.now.groups != to.groups) {
    if (set_groups(to.groups) != 0) return false;
    t.now.groups = to.groups;
  }
  if (t.now.gid != to.gid) {
    if (set_effective_gid(to.gid) != 0) return false;
    t.now.gid = to.gid;
  }
  if (t.now.uid != to.uid) {
    if (set_effective_uid(to.uid) != 0) return false;
    t.now.uid = to.uid;
  }
  return true;
}

const held_ids& acting_ids(const thread_ids& t) {
  return t.taken.empty() ? t.first : t.taken.back().who;
}

}  // namespace

result take_identity(const identity& who) {
  thread_ids& t = own_ids();
  held_ids wanted = held_of(who);
  taken_ids entry{wanted, t.now, effective_capabilities(), thread_scheduling::now()};
  if (!change_to(t, wanted)) {
    change_to(t, entry.before);
    entry.capabilities.restore();
    return result::not_permitted;
  }
  t.taken.push_back(std::move(entry));
  return result::ok;
}

result give_back_identity() {
  thread_ids& t = own_ids();
  if (t.taken.empty()) return result::ok;
  const bool change = t.now != t.taken.back().before;
  if (!change_to(t, t.taken.back().before)) return result::not_permitted;
  // Leaving the service's effective id took the capabilities the thread held before the take.
  if (change) t.taken.back().capabilities.restore();
  // What the user may have changed of the thread's scheduling while it acted for her goes.
  t.taken.back().scheduling.restore();
  t.taken.pop_back();
  return result::ok;
}

bool holds_identity() { return !own_ids().taken.empty(); }

uint64_t identity_epoch() { return thread_epoch(); }

service_scope::service_scope() {
  thread_ids& t = own_ids();
  if (holds_service_ids(t)) return;
  epoch_ = thread_epoch();
  held_.emplace();
  before_ = t.now;
  // The user's groups stay: the service's effective id passes every check they would.
  if (!change_to(t, held_ids{t.service_uid, t.service_gid, t.now.groups})) {
    change_to(t, before_);
    return;
  }
  changed_ = true;
}

service_scope::~service_scope() {
  if (changed_) leave();
}

void service_scope::leave() {
  change_to(own_ids(), before_);
  // Leaving the service's id took the effective capabilities: an operator's job had one.
  if (!held_->none()) held_->restore();
  // The thread is as it was before the scope: who checked it then need not check it again
  // (a job's recording thread, started as the job's user, goes on).
  restore_thread_epoch(epoch_);
}

uint32_t acting_user() { return acting_ids(own_ids()).uid; }

std::optional<identity> acting_identity() {
  const thread_ids& t = own_ids();
  const held_ids& who = acting_ids(t);
  if (who.uid == t.service_uid && who.gid == t.service_gid) return std::nullopt;
  return identity{who.uid, who.gid, who.groups};
}

}  // namespace qr::sec
