/*
 * Formats the system line and saves the status list through a keylist, handing any failure back as
 * text for the caller to log.
 */
#include "foundation/job_log_status.h"

#include <string>

#include "foundation/datetime.h"
#include "foundation/job_log.h"
#include "foundation/keylist.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"

namespace qr {

unistr log_opsys_text(const os_info& os) {
  unistr text;
  // The minor number is padded to two digits: major 5, minor 4, build 0 give "ver 5.04.0".
  return unistr::format(text, "%s %s, ver %d.%02d.%d %s %s", os.vendor.ansi(),
                        os.system_name.ansi(), os.major, os.minor, os.build,
                        os.product_text.ansi(), os.service_pack.ansi());
}

std::string save_log_status(const unistr& log_file, int64_t start_instant,
                            const unistr& opsys) {
  datetime start(start_instant);
  std::string start_text = start.format(nullptr);  // the ISO text reuses the same buffer
  start_text += "  [";
  start_text += start.iso(1);
  start_text += "]";

  keylist status;
  status.set("logfile", log_file);
  status.set("build", log_build_text);
  status.set("start", unistr(start_text.c_str()));
  status.set("opsys", opsys);

  const unistr path = expand_path(unistr(log_status_path));
  // The result is not looked at here: only the save below decides what is returned.
  unc_mkdirs(path);
  if (status.save(path) == result_done) return "";
  // A save can fail without a refusal text, as when a write fails midway, so a general message
  // then names the path.
  const std::string& refusal = status.save_refusal();
  return refusal.empty() ? path.str() + " could not be written." : refusal;
}

}  // namespace qr
