/*
 * Cuts the host name at its first dot, then to the length limit, and raises ASCII letters only:
 * "fileserver-number7.lan" gives "FILESERVER-NUMB".
 */
#include "platform/winbackup/computer_name.h"

#include <unistd.h>

namespace qr::winbackup {

std::string computer_name_of(std::string_view host_name) {
  std::string out(host_name.substr(0, host_name.find('.')));
  if (out.size() > max_computer_name) out.resize(max_computer_name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string computer_name() {
  // Zeroed, with one byte held back from the call, so the name stays terminated.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return computer_name_of(host);
}

}  // namespace qr::winbackup
