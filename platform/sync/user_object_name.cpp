#include "platform/sync/user_object_name.h"

#include <unistd.h>

#include "platform/sync/object_name.h"

namespace qr::sync {

std::string per_user_name(std::string_view base, uid_t uid) {
  // ".u" cannot be mistaken for a part of another user's name: a uid has digits only.
  return std::string(strip_session_prefix(base)) + ".u" + std::to_string(uid);
}

std::string per_user_name(std::string_view base) { return per_user_name(base, ::getuid()); }

}  // namespace qr::sync
