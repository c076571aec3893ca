/*
 * Answers every scan with the clean verdict, whatever the path or options.
 */
#include "engine/antivirus/none_driver.h"

#include "engine/antivirus/av_codes.h"

namespace qr::engine::av {

int none_driver::scan(const std::string&, unsigned) { return verdict_clean; }

}  // namespace qr::engine::av
