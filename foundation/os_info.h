#pragma once
// Operating system identification. This system always reports the Windows NT family,
// version 5.1 build 2600, so every NT branch of the library runs; branches for Windows 9x are
// not built. The product text and the service-pack text describe the real host instead of a
// Windows product, so a job log says what machine wrote it:
//   product text   "[Debian GNU/Linux 12 (bookworm)] [(8)x86_64]"  (PRETTY_NAME of
//                  /etc/os-release, then the processor count when above 1 and the machine)
//   service pack   "Linux 6.1.0-18-amd64"  (kernel name and release, at most 127 characters)

#include <string>
#include <string_view>

#include "foundation/unistr.h"

namespace qr {

struct os_info {
  unistr vendor;
  unistr system_name;
  unistr product_text;
  unistr service_pack;
  int major = 0;
  int minor = 0;
  int build = 0;
  int service_pack_9x = 0;
  bool win9x = false;
  bool winnt = false;
};

// Clears and refills the calling thread's record and returns it (one record per thread, so
// a refill never changes a record another thread is reading).
const os_info& get_os_info();
// True on the NT family; decided once per process.
bool is_winnt();

// The system name for a platform and version (Windows's own names for its versions).
unistr system_name_for(bool nt, int major, int minor, int build, int service_pack_9x);

// What describes the host.
struct host_facts {
  std::string pretty_name;  // "Linux" when os-release gives none
  std::string machine;      // uname machine
  std::string kernel;       // uname system name and release
  int processors = 1;
};
host_facts read_host_facts();
// PRETTY_NAME (else NAME) of an os-release text; empty when neither is there.
std::string os_release_name(std::string_view text);
unistr host_product_text(const host_facts& facts);

}  // namespace qr
