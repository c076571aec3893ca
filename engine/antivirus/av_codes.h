#pragma once
// Verdicts of a scanner driver and results of the antivirus hook.

namespace qr::engine::av {

inline constexpr int verdict_clean = 0;
inline constexpr int verdict_infected = 5;
inline constexpr int verdict_scan_error = 6;
// The scanner routine itself failed: the hook switches itself off until the next av_init.
inline constexpr int verdict_scanner_failed = 7;

inline constexpr int av_ok = 0;
inline constexpr int av_missing_modules = -1;

// The options word a job starts with, and the bits a driver's answer loses.
inline constexpr unsigned options_start = 0x1F0;
inline constexpr unsigned options_driver_bits = 0x70;
inline constexpr unsigned options_cleared = 0x10F;

}  // namespace qr::engine::av
