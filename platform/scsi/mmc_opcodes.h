#pragma once
// The operation codes, mode pages and feature numbers of CD/DVD drives (MMC), named once for
// the emulated writer and the disc library.

#include <cstdint>

namespace qr::scsi {

enum mmc_opcode : uint8_t {
  mmc_test_unit_ready = 0x00,
  mmc_rezero_unit = 0x01,
  mmc_request_sense = 0x03,
  mmc_format_unit = 0x04,
  mmc_inquiry = 0x12,
  mmc_mode_select6 = 0x15,
  mmc_mode_sense6 = 0x1A,
  mmc_start_stop = 0x1B,
  mmc_prevent_allow = 0x1E,
  mmc_read_format_capacities = 0x23,
  mmc_read_capacity = 0x25,
  mmc_read10 = 0x28,
  mmc_write10 = 0x2A,
  mmc_synchronize_cache = 0x35,
  mmc_read_sub_channel = 0x42,
  mmc_read_toc = 0x43,
  mmc_get_configuration = 0x46,
  mmc_pause_resume = 0x4B,
  mmc_read_disc_information = 0x51,
  mmc_read_track_information = 0x52,
  mmc_reserve_track = 0x53,
  mmc_send_opc = 0x54,
  mmc_mode_select10 = 0x55,
  mmc_mode_sense10 = 0x5A,
  mmc_close_track_session = 0x5B,
  mmc_send_cue_sheet = 0x5D,
  mmc_blank = 0xA1,
  mmc_play_audio12 = 0xA5,
  mmc_read_dvd_structure = 0xAD,
  mmc_set_cd_speed = 0xBB,
  mmc_read_cd = 0xBE,
};

enum mmc_page : uint8_t {
  page_write_parameters = 0x05,
  page_buffer_underrun = 0x30,  // vendor page: byte 2 bit 0 supported, byte 3 bit 0 on
  page_capabilities = 0x2A,
};

enum mmc_feature : uint16_t {
  feature_dvd_plus_rw = 0x2A,
  feature_dvd_plus_r = 0x2B,
  feature_cd_mastering = 0x2E,
  feature_dvd_minus_r_write = 0x2F,
};

// Sizes of the pages as the drives send them, from the page code on.
inline constexpr size_t capabilities_page_size = 26;
inline constexpr size_t write_parameters_page_size = 52;
inline constexpr size_t buffer_underrun_page_size = 16;

// READ TOC formats and READ DVD STRUCTURE book types.
inline constexpr uint8_t toc_format_tracks = 0;
inline constexpr uint8_t toc_format_atip = 4;

}  // namespace qr::scsi
