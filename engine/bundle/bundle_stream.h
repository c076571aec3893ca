#pragma once
// bundle_stream: writes and reads the tagged blocks of one backup set (bundle_format.h)
// through a buffered byte stream whose raw side is the job's device: every buffer goes to the
// device as a data write, every refill comes from a data read.
//
// Writing: the first failed device write (a short answer, or a cancel) marks the stream as
// failed; later blocks are skipped, and finish() reports the failure, so a set that did not
// reach its device is never taken for a complete one.
//
// Reading: a device whose reads stop at a medium's end (a set file on disk) is read in large
// pieces (large_reads.h); any other through the stream's ring, never asking for more than a
// ring buffer at a time, so a tape is not moved on to its next medium before it must be.
//
// Reading: a damaged header (bundle_format.h), or one whose tag is none the format writes, is
// never taken for a block. Met while searching for an item, the stream scans forward for the
// next item begin; met inside an item, it ends that item's data there (its reader finds it
// short) and the next item search scans on from the damage. Damage met at the header after a
// data block may be that block's: a size grown within the format's takes the next blocks for
// its payload, so the scan starts inside that payload. Every scan is logged as an error
// naming where the set is damaged, how much of it was skipped, and each item whose catalogue
// line was passed but whose data was not reached: nothing is left out without a word. A scan
// that finds no further item ends the stream. Input that runs out before the end block ends
// it too, logged as an error: the set was cut short. Once the stream has ended every read
// answers the end without touching the device.
//
// Reading may begin inside the set, where a restore of chosen items has its device start (the
// stored place of the first, which lies before its item and often inside the data of the
// items before it): the bytes up to the first item begin are read past as the set holds
// them, and are no damage. Damage met after it is reported as anywhere.
//
// Every item's blocks close with its end block. A read inside an item that meets another
// item's blocks (an index line, an item begin) or the set's frame there instead has lost bytes
// from inside the item, though the blocks after them line up again (a stored body that took
// its end block, or more, for the last of its data): that is damage, named with the item. The
// block is handed back to the next item search, which reads it as it stands.
//
// A restore of chosen items may have the stream hold its reports of damage: until the job
// knows whether a chosen item lay where the set is damaged, damage it only read past is no
// loss of its own.
//
// The device is not owned and must outlive the stream. A stream belongs to the job thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/backup_device.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/large_reads.h"
#include "engine/bundle/volume_header.h"
#include "foundation/blowfish.h"
#include "foundation/byte_stream.h"
#include "foundation/unistr.h"

namespace qr::bundle {

// Receives each index line: during a backup every line written, during an import every line
// met while searching for items.
using index_feed = std::function<void(const char* line)>;

class bundle_stream : public byte_stream {
 public:
  static constexpr size_t ring_buffer_size = 4096;
  static constexpr size_t ring_buffers = 8;
  static constexpr size_t max_key = 63;
  // An index line longer than this is cut (the line and its NUL fill one block at most).
  static constexpr size_t max_index_line = max_payload - 1;

  // A reading stream asks the device how it may be read, so the device is open by then.
  bundle_stream(dev::backup_device& device, bool writing);
  ~bundle_stream() override;

  // Keys the cipher with the key text (at most max_key characters; a longer key is cut). An
  // empty key leaves the stream plain. From then on data and item end blocks are enciphered.
  void set_key(std::string_view key);
  bool keyed() const { return keyed_; }
  const blowfish& cipher() const { return *cipher_; }
  void set_index_feed(index_feed feed) { feed_ = std::move(feed); }
  dev::backup_device& device() { return device_; }

  // --- Writing ---
  // One block of at most max_payload bytes; false when refused (too long, or the stream has
  // failed).
  bool write_block(uint16_t tag, const void* payload, size_t size, block_kind kind);
  void write_volume_header(const volume_fields& fields);
  // The item name block, preceded by the "<data>" index line.
  void begin_item(const std::string& name);
  // Data blocks of at most max_payload bytes each.
  void write_data(const void* data, size_t length);
  // One data block enciphered elsewhere with this stream's cipher (cipher() may be shared by
  // other threads: it only reads its key schedule): `padded` bytes standing for `size` bytes
  // of data, exactly the block write_block would have made of them. False when refused (the
  // stream is not keyed, the sizes do not fit, or the stream has failed).
  bool write_enciphered_block(const void* padded_bytes, size_t size);
  // The item end block, followed by the "</data>" index line.
  void end_item();
  // Feeds the line and writes it as an index line block.
  void index_line(const char* line);
  // Writes the end block and flushes: result_ok, or result_failed when any write failed.
  int finish();
  bool write_failed() const { return write_failed_; }
  // Runs once, at the first data write the device refuses, so the job can stop at once
  // instead of storing items that can no longer reach the set.
  void set_refusal_hook(std::function<void()> hook) { on_refused_ = std::move(hook); }
  // Bytes of the set handed to the stream so far, and bytes the device has taken (and, for a
  // device that can tell, has put on its media): an item whose end lay within the latter is
  // in the set.
  int64_t bytes_written() const { return bytes_written_; }
  int64_t bytes_delivered() const;
  // The device answered a data write with done_cancelled (a media prompt was cancelled or the
  // set could not go on); the job stops at once.
  bool cancelled() const { return cancelled_; }

  // --- Reading ---
  // Who may read which set is decided once, before anything of the set is read:
  // `admits` is asked with the key of the set's volume header as soon as the header is read,
  // or with nullopt when an item or an index line comes before any (a read begun inside the
  // set, a damaged header). Refused, the stream ends there and admission_refused() says so.
  void set_admission(std::function<bool(const std::optional<std::string>& key)> admits) {
    admits_ = std::move(admits);
  }
  bool admission_refused() const { return admission_ == admission::refused; }
  // The device starts reading at `offset` of the set (0: at its start); damage is named by
  // where it lies in the set.
  void start_at(int64_t offset);
  // Reads the next block. The payload goes into `buffer` (up to `length` bytes; none when
  // buffer is null). Returns the payload length net of padding for a data block, else 0.
  // Damage met with `may_resynchronise` is scanned past; without it the call answers 0 as at
  // an item's end, and the next item search scans past it.
  // With `decipher` false an enciphered payload comes as stored, all current().size padded
  // bytes of it (`length` must hold them), for the caller to decipher with cipher(): a worker
  // thread can then take that off the thread reading the set.
  int read_block(void* buffer, size_t length, bool may_resynchronise, bool decipher = true);
  // Searches for the next item: 0 and its name, or 1 when the set has no further item (its
  // end, damage, or a wrong key). Index lines go to the index feed when `import` is set.
  int next_item(unistr& name, bool import);
  // The same, with the name as UTF-8 text, as the wide name would write it: what a job sets in
  // its transport, without a round trip through the wide name for every item.
  int next_item(std::string& name, bool import);
  bool ended() const { return ended_; }
  const block_header& current() const { return header_; }
  // The payload of the block last read (in the caller's buffer or the stream's own).
  const uint8_t* current_data() const { return current_data_; }
  // The Windows folder the volume header named, and whether an enciphered block was met.
  const std::string& source_windir() const { return source_windir_; }
  bool saw_enciphered() const { return saw_enciphered_; }
  // The key the first volume header read named ("id=", cut to 8; empty: none); nullopt
  // before one was read whole.
  const std::optional<std::string>& source_key() const { return source_key_; }
  // The volume header's key check failed (the job's key is not the set's), or the set is
  // enciphered and the job gave no key.
  bool key_rejected() const { return key_rejected_; }
  // The volume header's key check was damaged: read with the job's key where the check is
  // near the key's own, else refused with the set.
  bool key_check_damaged() const { return key_check_damaged_; }
  // The input ended before the set's end block (between blocks or inside one).
  bool cut_short() const { return cut_short_; }
  // Damaged blocks met so far: one met while an item's data was read shows that the data is
  // not as it was written, even where its length still is.
  uint64_t damage_seen() const { return damage_seen_; }
  // The block last read is not what its header says (its size was damaged: its text does not
  // end where it should): its bytes are read again, from the header's second byte, by the next
  // item search, which scans past them. Until then reads answer 0 as at the item's end. False
  // when that cannot be: the stream has ended, or the block was deciphered where it was read.
  bool set_back_block();
  // From now on reports of damage and of a set cut short are kept, not logged; each is one
  // format with its texts, for log_level_format2 as an error.
  struct held_report {
    unistr format, first, second;
  };
  void hold_damage_reports() { holding_reports_ = true; }
  bool holding_reports() const { return holding_reports_; }
  size_t held_report_count() const { return held_reports_.size(); }
  std::vector<held_report> take_held_reports() { return std::move(held_reports_); }
  // Logs a report of damage as an error, or keeps it while reports are held: the stream's own,
  // and a reader's of an item it found damaged that the restore did not choose.
  void report_damage(const char* format, const unistr& first = {}, const unistr& second = {});

 protected:
  int raw_write(const void* buffer, size_t length) override;
  size_t raw_write_limit() const override;
  size_t raw_read(void* buffer, size_t length) override;

 private:
  // Writes the header and `header.size` payload bytes.
  bool put_block(const block_header& header, const void* bytes);
  // A text block: the text (at most max_index_line bytes) and a terminating NUL.
  void write_text_block(uint16_t tag, std::string_view text);
  void end_stream();
  // Bytes from the held lookahead first, then from the input.
  bool read_exact(void* buffer, size_t length);
  // Whether `length` bytes can be had without taking them: they are held for read_exact.
  bool peek(size_t length);
  // Gives bytes just read back to the next reads.
  void unread(const uint8_t* bytes, size_t length);
  // Reads blocks up to the next item begin block: 0 there, 1 at the end of what can be read.
  int find_item(bool import);
  // Whether reading may go on (set_admission): asks once, and ends the stream when refused.
  bool admitted();
  // The text of the block last read up to its NUL (an item's name, an index line).
  std::string_view block_text() const;
  // Scans for an item begin header after damage met at `damage_at`; true with header_ set to
  // it. Logs what was skipped either way; false (the stream ended) when no item follows.
  bool resynchronise(int64_t damage_at);
  // Keeps the payload of a data block just read (at `payload`, before any deciphering), for a
  // scan after damage met at the next header to start inside it.
  void keep_data_payload(uint8_t* payload, bool deciphered_here);
  // Whether the block after the one just read is whole as far as its header and text tell
  // (held for the next read); false when the input ends first.
  bool next_block_whole();
  // Hands a damaged block's bytes back to be scanned again from its second byte, and before
  // them the data block kept from just before it, if any. With
  // `may_resynchronise` scans on (true with header_ set to the item begin found); without it
  // ends the item being read and leaves the scan to the next item search (false).
  bool set_back_damage(const uint8_t (&raw)[header_size], const uint8_t* payload,
                       bool may_resynchronise);
  // Notes the item a catalogue index line names: the next item begin is its data.
  void note_index_line(std::string_view text);
  // Names the item noted last as lost, once.
  void report_unbegun_item();
  // Whether a block of this tag, read inside an item before its end block, breaks the item off.
  static bool breaks_item_off(uint16_t tag);
  // Hands the header just read (`raw`) back to the next item search, and reports the item
  // being read as broken off there; answers 0, as at the item's end.
  int break_item_off(const uint8_t (&raw)[header_size]);
  dev::backup_device& device_;
  bool writing_;
  bool keyed_ = false;
  bool write_failed_ = false;
  bool cancelled_ = false;
  bool ended_ = false;
  bool saw_enciphered_ = false;
  bool key_rejected_ = false;
  bool key_check_damaged_ = false;
  bool cut_short_ = false;
  bool claimed_past_end_ = false;  // a block claimed more than the set held after it
  // Reading began inside the set and has not yet reached an item begin.
  bool entering_ = false;
  uint64_t damage_seen_ = 0;
  bool holding_reports_ = false;
  std::vector<held_report> held_reports_;
  // Damage met inside an item, where it was: the next item search scans on from there.
  bool damage_pending_ = false;
  int64_t damage_at_ = 0;
  int64_t read_offset_ = 0;  // bytes of the set taken by reads so far
  std::string held_;         // bytes looked at ahead, not yet taken
  size_t held_at_ = 0;
  // The item the last catalogue index line named while its data has not begun: a scan that
  // passes its item begin has lost it.
  std::string unbegun_item_;
  bool scanned_ = false;  // a scan found the item begin last read
  // An item begin was read and its end block has not been: the item's own reads are inside it.
  bool in_item_ = false;
  // The item was broken off: its own reads answer its end until the next item search.
  bool broken_off_ = false;
  std::string item_path_;  // the item's path as its begin names it
  // The payload of the data block read last, kept until the next block is known to be whole:
  // a data block whose size grew but stays within the format's takes the blocks after it for
  // its payload (the next item's catalogue line and begin among them), and only the header
  // after it shows the damage. The scan then starts again inside this payload.
  std::unique_ptr<uint8_t[]> kept_payload_;
  size_t kept_size_ = 0;
  int64_t kept_at_ = -1;     // where the kept block's header began; -1: none is kept
  int64_t suspect_at_ = -1;  // the kept block a pending scan starts in; -1: none
  block_header header_;
  const uint8_t* current_data_ = nullptr;
  std::unique_ptr<blowfish> cipher_;
  index_feed feed_;
  std::function<void()> on_refused_;
  std::function<bool(const std::optional<std::string>&)> admits_;
  enum class admission { undecided, granted, refused } admission_ = admission::undecided;
  int64_t bytes_written_ = 0;
  int64_t bytes_delivered_ = 0;
  std::string source_windir_;
  std::optional<std::string> source_key_;
  // A padded payload rounds up by at most 7 bytes, so both buffers hold a whole block.
  std::unique_ptr<uint8_t[]> read_buffer_;
  std::unique_ptr<uint8_t[]> pad_buffer_;
  std::unique_ptr<large_reads> large_;  // null: reads go through the ring
};

}  // namespace qr::bundle
