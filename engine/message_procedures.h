#pragma once
// The host's message procedures, named in a job request by a 32-bit id (pMsgProc) instead of a
// pointer: the host registers its procedure once and puts the id into every request; the
// device layer's prompts of that job go to it. A request whose id names no procedure gets no
// sink, and every prompt is then answered with cancel.

#include <cstdint>

#include "devices/prompt_codes.h"

namespace qr::engine {

// The id of the registered procedure (never 0).
int32_t register_message_procedure(dev::prompt_sink procedure);
void unregister_message_procedure(int32_t id);
// The procedure of the id; empty when none is registered under it.
dev::prompt_sink message_procedure(int32_t id);

}  // namespace qr::engine
