#pragma once
// local_media_device: the device for every URL that is not "remote://". It writes and reads a
// backup set as set files in a folder of a fixed or network drive ("disk://") or of a
// removable disk labelled by a Media.ID file, spanning onto further set files when the span
// size runs out and onto further disks when a removable disk fills; or through the tape API
// onto the tapes of a drive or changer ("tape://", local_tape_device.cpp), checking each tape
// against the job and going on on further tapes. CD and DVD backups are staged as set files
// and burnt through the disc library (disc_media.h).
//
// Open text: URL '|' mode letters ['*' span size in KB]. A mode holding '+' continues the
// numbering of the last open (the next span). Close texts: device_codes.h.
//
// Media rows and links go to the catalogue's engine tables, which the job has opened.
// Prompts go to the sink of the last open (prompt_codes.h); without one every prompt is
// answered with cancel.
//
// A device belongs to the job thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "catalog/catalog_records.h"
#include "devices/backup_device.h"
#include "devices/device_job.h"
#include "devices/set_file_namer.h"
#include "devices/tape/tape_api.h"
#include "devices/tape/tape_stream.h"
#include "foundation/dict.h"
#include "foundation/file_handle.h"
#include "foundation/unistr.h"

namespace qr::dev {

class disc_media;

enum device_kind : int { kind_none = 0, kind_tape = 1, kind_set_file = 2 };

class local_media_device : public backup_device {
 public:
  // The job outlives the device.
  explicit local_media_device(device_job& job);
  ~local_media_device() override;

  int connect(const unistr&) override { return 0; }
  void open(const unistr& open_text, int flags, unistr drive_path,
            const prompt_sink& prompts) override;
  void write(int type, const void* data, int length, int& done) override;
  bool takes_writes_of_any_length() const override;
  void read(int type, void* buffer, int length, int& done) override;
  void close(const unistr& close_text, int flags, unistr drive_path,
             const prompt_sink& prompts) override;
  int end_of_tape() override { return 0; }
  bool holds_tape() const { return tape_ != nullptr; }
  int64_t data_offset() override;
  int media_sequence() override { return tape_ ? tape_span_ : namer_.media_sequence(); }
  int media_count() override { return tape_ ? tape_span_ : namer_.media_count(); }
  bool failed() const override { return lost_data_ || tape_read_failed_; }
  int64_t data_on_media() const override;
  // A set file's read stops at the end of its span (read); a tape's goes on to the next tape.
  bool reads_stop_at_medium_end() const override { return kind_ == kind_set_file; }
  int read_in_medium(void* buffer, int length) override;

  int kind() const { return kind_; }
  int medium_number() const { return medium_number_; }
  const unistr& set_file_path() const { return set_file_path_; }

 private:
  // Open steps.
  void take_open_text(const unistr& open_text);
  bool open_first_medium(const unistr& path);
  // The disc side, made when first wanted (a read asks for a disc, or ejects it).
  disc_media& disc();
  // `path`: the set's first set file in the staging folder.
  bool open_first_disc(const unistr& path);
  // `medium`: the number of the disc the staged files are meant for.
  void close_staged(const std::string& text, int medium);
  bool open_set_file(const unistr& path);
  void fail_open(const char* lasterr);

  // Spans and media.
  int next_span();
  int open_removable_disk(const unistr& path, int sequence);
  int ask_next_disk(const unistr& path, int sequence);
  int wait_for_disk_file(const unistr& path, int sequence);
  int wait_for_disc_file(const unistr& path);
  void record_fixed_disk_media(const unistr& path);
  // Tells whether the set file lies on a removable drive of the device list.
  void find_removable_drive(const unistr& url);
  void note_medium_full();
  void log_write_error();

  int raise(int code, const char* text1 = nullptr, const char* text2 = nullptr);

  // Tapes.
  struct tape_open;
  void open_tape_device();
  int open_tape(char letter, int span);
  int check_tape(tape_open& t, int span);
  int overwrite_or_fail(tape_open& t, int answer);
  void take_tape_label(const std::string& label);
  int start_tape(tape_open& t, int span);
  // Whether the job may write a tape from its start (device_job::may_write_over_tape): the
  // volume its header names (0: none of ours), and whether it is blank.
  bool may_write_over(uint32_t volume, bool blank);
  int write_tape_header(tape_open& t, int span);
  // Notes the id of the set a read found (device_job::read_set_id).
  void note_read_set();
  void record_rebuilt_tape(int span);
  int next_tape(int span);
  // One TapeWrite or TapeRead of n bytes at offset `at` of the caller's buffer.
  using tape_step = std::function<int(uint32_t at, uint32_t n, uint32_t* count)>;
  // How a move through the tapes ended.
  enum class tape_move { done, failed, no_next_tape };
  // Moves `length` bytes step by step, going on on the next tape at each tape's end; the
  // bytes moved. `outcome`: failed when the drive refused a step, no_next_tape when a tape
  // ended and no next one came.
  int64_t through_tapes(uint32_t length, const tape_step& step, tape_move& outcome);
  // Logs that the tape in use filled and no next one came.
  void report_full_tape();
  // Numbers on the set's tapes past those the changer loaded by itself.
  void count_changer_loads();
  void write_tape(const uint8_t* data, int length, int& done);
  void read_tape(uint8_t* buffer, int length, int& done);
  void close_tape(const std::string& text);
  void show_status(const char* text);
  void write_out_behind();
  // Bytes written to a set file between starts of their writing out to disk.
  static constexpr int64_t write_out_step = int64_t(8) << 20;

  device_job& job_;
  int kind_ = kind_none;
  set_file_namer namer_;
  unistr url_;
  dict status_;
  std::string mode_;
  file_handle file_;
  unistr set_file_path_;
  int64_t kb_read_ = 0;
  int64_t span_countdown_ = 0;  // KB
  int64_t span_reload_ = 0;     // KB
  int64_t span_size_ = 0;       // KB; 0: no span size
  bool removable_ = false;
  char16_t drive_letter_ = 0;
  int medium_number_ = 1;
  int64_t bytes_written_ = 0;
  int64_t written_out_ = 0;     // the set file's bytes before this are being written to disk
  int64_t capacity_ = -1;       // -1: unlimited
  int next_table_index_ = 1;
  bool medium_full_ = false;
  bool write_mode_ = false;
  bool lost_data_ = false;      // a write or a close failed: the set is not complete
  Media media_{};
  Medbkp link_{};
  prompt_sink prompts_;
  tape_handle tape_ = nullptr;      // the open set
  tape_handle reserved_ = nullptr;  // the drive's reservation while the checks ran
  int tape_span_ = 1;
  int changer_loads_seen_ = 0;  // of the tape stream's changer_loads(), counted in tape_span_
  bool records_held_ = false;
  bool tape_write_ = false;
  bool tape_read_failed_ = false;  // a read the drive could not do: later reads fail too
  int64_t tape_data_on_media_ = -1;  // once a written tape is closed: what its media hold
  tape_set_record tape_record_;
  std::unique_ptr<disc_media> disc_;
};

}  // namespace qr::dev
