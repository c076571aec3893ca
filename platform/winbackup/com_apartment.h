#pragma once
// COM's apartments as far as the COM+ catalogue needs them: each thread is in no apartment, a
// single-threaded one or the multithreaded one, entered by com_initialize and left by as many
// com_uninitialize calls. Entering the other kind than the thread's answers changed_mode, as
// COM did.

#include <cstdint>

namespace qr::winbackup {

enum class apartment { none, single_threaded, multithreaded };

inline constexpr int32_t com_ok = 0;
inline constexpr int32_t com_already = 1;  // S_FALSE: already in that apartment
inline constexpr int32_t com_changed_mode = int32_t(0x80010106);
inline constexpr int32_t com_not_initialized = int32_t(0x800401F0);

int32_t com_initialize(apartment kind);
void com_uninitialize();
apartment current_apartment();

}  // namespace qr::winbackup
