#pragma once
// local_media_device: the device for every URL that is not "remote://". It writes and reads a
// backup set as set files in a folder of a fixed or network drive ("disk://") or of a
// removable disk labelled by a Media.ID file, spanning onto further set files when the span
// size runs out and onto further disks when a removable disk fills. Tapes and disc burning
// belong to their own layers (disc_media.h stages and burns CD and DVD backups); a tape open
// fails with the status list's failure text.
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
#include <memory>
#include <string>

#include "catalog/catalog_records.h"
#include "devices/backup_device.h"
#include "devices/device_job.h"
#include "devices/set_file_namer.h"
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
  void read(int type, void* buffer, int length, int& done) override;
  void close(const unistr& close_text, int flags, unistr drive_path,
             const prompt_sink& prompts) override;
  int end_of_tape() override { return 0; }
  int64_t data_offset() override;
  int media_sequence() override { return namer_.media_sequence(); }
  int media_count() override { return namer_.media_count(); }
  bool failed() const override { return lost_data_; }

  int kind() const { return kind_; }
  int medium_number() const { return medium_number_; }
  const unistr& set_file_path() const { return set_file_path_; }

 private:
  // Open steps.
  void take_open_text(const unistr& open_text);
  bool open_first_medium(const unistr& path);
  bool open_first_disc();
  void close_staged(const std::string& text);
  bool open_set_file(const unistr& path);
  void fail_open(const char* lasterr);

  // Spans and media.
  int next_span();
  int open_removable_disk(const unistr& path, int sequence);
  int ask_next_disk(const unistr& path, int sequence);
  int wait_for_disk_file(const unistr& path, int sequence);
  void record_fixed_disk_media(const unistr& path);
  // Tells whether the set file lies on a removable drive of the device list.
  void find_removable_drive(const unistr& url);
  void note_medium_full();
  void log_write_error();

  int raise(int code, const char* text1 = nullptr, const char* text2 = nullptr);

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
  int64_t capacity_ = -1;       // -1: unlimited
  int next_table_index_ = 1;
  bool medium_full_ = false;
  bool write_mode_ = false;
  bool lost_data_ = false;      // a write or a close failed: the set is not complete
  Media media_{};
  Medbkp link_{};
  prompt_sink prompts_;
  std::unique_ptr<disc_media> disc_;
};

}  // namespace qr::dev
