#pragma once
// Which messages of bundles and plug-ins reach the job log, by the job's log setting
// (`log_write_opt`): 0 none; 2 warnings and above (progress and information dropped); 6
// errors and trailer lines only; any other value everything.

namespace qr::engine {

bool message_passes(int log_write_opt, int level);

}  // namespace qr::engine
