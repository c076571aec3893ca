#include "platform/security/thread_identity.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/security/epoch/identity_epoch.h"

namespace qr::sec {
namespace {

struct own_ids {
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  std::vector<gid_t> groups;
};

thread_local std::optional<own_ids> saved;

void renew_epoch() { renew_thread_epoch(); }

bool read_own_ids(own_ids& ids) {
  if (::getresuid(&ids.ruid, &ids.euid, &ids.suid) != 0) return false;
  if (::getresgid(&ids.rgid, &ids.egid, &ids.sgid) != 0) return false;
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return false;
  ids.groups.resize(size_t(count));
  return ::getgroups(count, ids.groups.data()) == count;
}

// The raw calls: each changes the calling thread only.
long set_groups(const std::vector<gid_t>& groups) {
  return ::syscall(SYS_setgroups, groups.size(), groups.data());
}
long set_uids(uid_t r, uid_t e, uid_t s) { return ::syscall(SYS_setresuid, r, e, s); }
long set_gids(gid_t r, gid_t e, gid_t s) { return ::syscall(SYS_setresgid, r, e, s); }

void restore(const own_ids& ids) {
  set_uids(ids.ruid, ids.euid, ids.suid);
  set_gids(ids.rgid, ids.egid, ids.sgid);
  set_groups(ids.groups);
}

// Whether the thread already is `who`: a thread inherits the ids of the thread that started it.
bool already_is(const own_ids& own, const identity& who) {
  if (own.euid != uid_t(who.uid) || own.egid != gid_t(who.gid)) return false;
  std::vector<gid_t> wanted(who.groups.begin(), who.groups.end());
  std::vector<gid_t> has = own.groups;
  std::sort(wanted.begin(), wanted.end());
  std::sort(has.begin(), has.end());
  return wanted == has;
}

}  // namespace

result take_identity(const identity& who) {
  if (saved) give_back_identity();
  own_ids own;
  if (!read_own_ids(own)) return result::failed;
  // A thread started by one that acts as the user is the user already, without the rights to
  // change its groups again: taking the identity it has is no change (and nothing to give back).
  if (already_is(own, who)) return result::ok;
  const std::vector<gid_t> groups(who.groups.begin(), who.groups.end());
  renew_epoch();  // even a refused change may have changed the groups before it was undone
  // Groups first: changing them needs the rights that the change of user takes away.
  if (set_groups(groups) != 0) return result::not_permitted;
  if (set_gids(gid_t(who.gid), gid_t(who.gid), gid_t(-1)) != 0 ||
      set_uids(uid_t(who.uid), uid_t(who.uid), uid_t(-1)) != 0) {
    restore(own);
    return result::not_permitted;
  }
  saved = std::move(own);
  return result::ok;
}

result give_back_identity() {
  if (!saved) return result::ok;
  renew_epoch();
  // The user id first: with it the thread regains the rights to reset its groups.
  if (set_uids(saved->ruid, saved->euid, saved->suid) != 0) return result::not_permitted;
  if (set_gids(saved->rgid, saved->egid, saved->sgid) != 0 || set_groups(saved->groups) != 0)
    return result::not_permitted;
  saved.reset();
  return result::ok;
}

bool holds_identity() { return saved.has_value(); }

uint64_t identity_epoch() { return thread_epoch(); }

service_scope::service_scope() {
  uid_t ruid = 0, suid = 0;
  gid_t rgid = 0, sgid = 0;
  if (::getresuid(&ruid, &euid_, &suid) != 0 || ::getresgid(&rgid, &egid_, &sgid) != 0 ||
      euid_ == suid)
    return;
  epoch_ = thread_epoch();
  renew_epoch();
  // The user id first: with the service's effective id the thread regains the rights to
  // change its group.
  if (set_uids(uid_t(-1), suid, uid_t(-1)) != 0) return;
  set_gids(gid_t(-1), sgid, gid_t(-1));
  changed_ = true;
}

service_scope::~service_scope() {
  if (!changed_) return;
  set_gids(gid_t(-1), egid_, gid_t(-1));
  set_uids(uid_t(-1), euid_, uid_t(-1));
  // Leaving the service's id took the effective capabilities: an operator's job had one.
  held_.restore();
  // The thread is as it was before the scope: who checked it then need not check it again
  // (a job's recording thread, started as the job's user, goes on).
  restore_thread_epoch(epoch_);
}

uint32_t acting_user() {
  uid_t ruid = 0, euid = 0, suid = 0;
  return ::getresuid(&ruid, &euid, &suid) == 0 ? ruid : 0;
}

}  // namespace qr::sec
