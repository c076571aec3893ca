#pragma once
// The writer classes a drive's lasting object may have. The selection makes them from a
// prepared drive, whose every member they take over; their writing, erasing and closing
// operations build on the drive command set.
//
// A write or erase runs on a worker thread of the writer; the caller returns at once and
// learns of the progress and the end through the WriterStatusSink. Only one operation runs on
// a drive at a time, across processes too: a start while another runs is refused.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "disc/byte_buffer.h"
#include "disc/cd_drive.h"
#include "disc/cd_text.h"
#include "disc/cue_sheet.h"
#include "disc/track_buffer.h"
#include "disc/track_list.h"
#include "disc/writer_status.h"
#include "platform/sync/mutex.h"

namespace qr::disc {

// Write modes of StartWrite.
enum write_mode : int { write_track_at_once = 0, write_disc_at_once = 1 };

// What every writer shares: the write settings, the worker threads and the write loop.
class CCDWriter : public CCDDrive, public CacheStatusSink {
 public:
  static constexpr uint32_t raw_block_size = 2352;
  static constexpr uint32_t cd_blocks_per_command = 27;
  static constexpr uint32_t dvd_blocks_per_command = 32;
  static constexpr uint32_t close_seconds = 1800;

  explicit CCDWriter(const CCDDrive& prepared);
  ~CCDWriter() override;

  virtual bool SetBurnProof(bool on);
  bool GetBurnProof() const { return burn_proof_; }
  virtual bool SetWriteSpeed(uint16_t speed);
  uint16_t GetCurrentWriteSpeed() const { return current_write_speed_; }
  void SetTestWrite(bool on) { test_write_ = on; }
  bool GetTestWrite() const { return test_write_; }
  void SetCloseDisc(bool on) { close_disc_ = on; }
  bool GetCloseDisc() const { return close_disc_; }
  void SetCloseSession(bool on) { close_session_ = on; }
  bool GetCloseSession() const { return close_session_; }

  // Disc-at-once only: write the lead-in, program area and lead-out in raw mode even when the
  // drive could take a cue sheet.
  void SetForceRaw(bool on) { force_raw_ = on; }
  bool GetForceRaw() const { return force_raw_; }

  // Starts the write worker (write_track_at_once or write_disc_at_once); false without a list
  // or sink, for another mode, or while an operation runs on this drive.
  virtual bool StartWrite(int mode, CTrackList* list, WriterStatusSink* sink);
  // Starts the erase worker; false without a sink or while an operation runs.
  virtual bool StartErase(WriterStatusSink* sink, bool quick, uint32_t seconds);
  // Asks a running write to stop after its current command.
  virtual void Cancel();
  bool IsCancelled() const;
  // An operation started by this writer is still running.
  bool IsBusy() const { return busy_; }
  // Waits for the last worker to end (tests and shutdown).
  void Join();
  const WriterErrorDetails& GetErrorDetails() const { return details_; }

  void OnCacheStatus(const cache_status& status) override;

  // The media operations of the write loop; the CD and DVD writers supply them.
  virtual bool PrepareWrite() { return false; }
  virtual bool InitTAO(uint32_t& address) { address = 0; return false; }
  virtual bool FinishTAO() { return false; }
  virtual bool EndWrite() { return true; }
  virtual bool SetTrackWriteMode(CTrack& track) { (void)track; return false; }
  virtual bool EraseDiscSync(bool quick, uint32_t seconds) { (void)quick; (void)seconds; return false; }
  virtual bool WriteBlocks(const uint8_t* buffer, size_t bytes, uint32_t& address,
                           uint32_t count) { (void)buffer; (void)bytes; (void)address; (void)count; return false; }

  // The disc-at-once steps; `address` runs from the lead-in (negative addresses wrap).
  virtual bool InitDAO(uint32_t& address) { address = 0; return false; }
  virtual bool FinishDAO() { return false; }
  virtual bool WriteLeadIn(uint32_t& address) { (void)address; return false; }
  virtual bool WriteLeadOut(uint32_t& address) { (void)address; return false; }

  virtual bool WriteTAO();
  virtual bool WriteDAO();
  virtual bool WriteTrack(CTrack& track, uint32_t& address);
  uint32_t BlocksPerCommand() const { return blocks_per_command_; }

 protected:
  void Post(int32_t code, uint32_t current = 0, uint32_t total = 0);
  // Stores a failing step's number and message with the notice and, when `with_drive`, the
  // drive's error record.
  void Fail(int32_t number, const char* message, bool with_drive = true);
  bool InitReadBuffer(CTrackList& list);
  void FreeReadBuffer();
  bool InitWriteBuffer(uint32_t block_size);
  void FreeWriteBuffer();
  // Fills `bytes` from the ring; short only when the source ended.
  size_t ReadChunk(uint8_t* buffer, size_t bytes);
  void ClearCancel();

  bool burn_proof_ = false;
  bool test_write_ = false;
  bool close_disc_ = true;
  bool close_session_ = false;
  bool force_raw_ = false;
  uint32_t blocks_per_command_ = cd_blocks_per_command;
  CTrackList* tracks_ = nullptr;
  WriterStatusSink* sink_ = nullptr;
  WriterNotice notice_;
  WriterErrorDetails details_;
  std::unique_ptr<CTrackBuffer> read_buffer_;
  byte_buffer write_buffer_;

 private:
  // Runs `body` on a new worker that holds the drive's lock; false when the drive is busy.
  bool start_worker(void (CCDWriter::*body)());
  void write_worker();
  void erase_worker();
  bool cache_first();
  void place_first_track(uint32_t address);
  // The start every write shares: the preparing notice, the trace's start line, the
  // medium's preparation and the write buffer.
  bool begin_write(const char* start_line);
  // Caching (when asked for) and starting the ring buffer over the track list.
  bool start_reading();
  // The end every write shares: releasing the drive and buffers, deleting the image file when
  // `delete_image`, and the outcome's notice; `loop` names the write in the trace.
  bool end_write(bool ok, bool delete_image, const char* loop);

  mutable std::mutex cancel_lock_;
  bool cancelled_ = false;
  std::atomic<bool> busy_{false};
  // Only the worker touches these: its ending notice is held until the drive is free.
  bool holding_end_ = false;
  bool end_held_ = false;
  WriterNotice held_;
  std::thread worker_;
  bool erase_quick_ = false;
  uint32_t erase_seconds_ = close_seconds;
  int mode_ = write_track_at_once;
};

// Writes CD-R and CD-RW media on MMC drives.
class CCDWriterMMC : public CCDWriter {
 public:
  explicit CCDWriterMMC(const CCDDrive& prepared) : CCDWriter(prepared) {}

  virtual bool SetWriteMode(bool closeDisc, bool testWrite, uint8_t writeType,
                            uint8_t trackMode, uint8_t dataBlockType, uint8_t sessionFormat,
                            uint16_t pauseLength);
  bool SetTrackWriteMode(CTrack& track) override;
  bool EraseDiscSync(bool quick, uint32_t seconds) override;
  virtual bool FormatDisc(const uint8_t* parameters, size_t length, uint8_t byte1,
                          uint32_t seconds);
  virtual bool CloseSessionSync(bool closeDisc, uint32_t seconds);
  virtual bool CloseTrackSync(uint16_t track, uint32_t seconds);
  virtual bool CloseTrackSessionSync(uint8_t function, uint16_t number, uint32_t seconds);
  virtual bool PerformOPC(uint32_t seconds);
  virtual bool ReadFormatCapacities(uint8_t* buffer);
  virtual bool ReserveTrack(uint32_t blocks);
  bool PrepareWrite() override;
  bool InitTAO(uint32_t& address) override;
  bool FinishTAO() override;
  bool EndWrite() override;
  bool WriteBlocks(const uint8_t* buffer, size_t bytes, uint32_t& address,
                   uint32_t count) override;
  virtual bool WriteData(const uint8_t* buffer, size_t bytes, uint32_t& address,
                         uint32_t count);

  // Disc-at-once: session-at-once with a cue sheet where the drive takes one, else raw
  // blocks with their sub-channel data made here.
  bool InitDAO(uint32_t& address) override;
  bool FinishDAO() override;
  bool WriteLeadIn(uint32_t& address) override;
  bool WriteLeadOut(uint32_t& address) override;
  virtual bool SendCueSheet(const std::vector<cue_entry>& sheet);
  virtual bool BuildCueSheet(std::vector<cue_entry>& sheet);
  // Blocks of zeros in chunks of blocks-per-command, with a progress notice after each.
  virtual bool WritePreGap(uint32_t blocks, uint32_t& address);
  // Encodes 2352-byte blocks with their sub-channel data and writes them.
  virtual bool WriteRawBlocks(const uint8_t* buffer, uint32_t& address, uint32_t count);
  void ComputeLeadIn();
  bool IsRawWrite() const { return raw_; }
  uint32_t LeadInStart() const { return lead_in_start_; }
  uint32_t LeadInLength() const { return lead_in_length_; }

  static constexpr size_t format_capacities_size = 76;

 protected:
  // CLOSE TRACK/SESSION; `immediate` waits for the drive afterwards.
  bool close_command(uint8_t function, uint16_t number, uint32_t seconds, bool immediate);

 private:
  struct close_texts;
  // An immediate close followed by the wait for the drive, traced and failed with `texts`.
  bool close_sync(uint8_t function, uint16_t number, uint32_t seconds, const close_texts& texts);
  // Raw writing: the sub-code form the drive accepts, the lead-in and the encoder.
  bool init_raw(uint32_t& address);
  void release_dao();

  bool raw_ = false;
  uint32_t raw_size_ = raw_block_size;
  uint32_t pregap_block_size_ = raw_block_size;
  uint32_t lead_in_start_ = 0;   // frame count
  uint32_t lead_in_length_ = 0;  // blocks
  std::vector<cue_entry> cue_entries_;
  std::unique_ptr<CCueSheet> cue_;
  std::unique_ptr<TrackListTextSource> text_source_;
  std::unique_ptr<CCdTextEncoder> text_;
  byte_buffer raw_buffer_, sector_buffer_, zero_buffer_;
};

// Writes DVD media, and CDs as the CD writer does.
class CDVDWriter : public CCDWriterMMC {
 public:
  explicit CDVDWriter(const CCDDrive& prepared) : CCDWriterMMC(prepared) {}

  bool ReadDiscInfo() override;
  bool SetTrackWriteMode(CTrack& track) override;
  bool EraseDiscSync(bool quick, uint32_t seconds) override;
  bool CloseSessionSync(bool closeDisc, uint32_t seconds) override;
  bool CloseTrackSync(uint16_t track, uint32_t seconds) override;
  uint32_t GetFreeBlocks() override;
  bool PrepareWrite() override;
  bool InitTAO(uint32_t& address) override;
  bool FinishTAO() override;
  bool InitDAO(uint32_t& address) override;
  bool FinishDAO() override;
  // A DVD has no lead-in or lead-out blocks from the host.
  bool WriteLeadIn(uint32_t& address) override;
  bool WriteLeadOut(uint32_t& address) override;

  bool DetermineMediaType();
  bool ReadDvdStructure(uint8_t& book);
  bool SetDvdWriteMode();
  bool StartBackgroundFormat(uint32_t blocks);
  bool QuickFormat();
  bool QuickGrow();

  // The media the DVD rules do not apply to.
  bool IsCdMedia() const { return disc_info_.media == media_cd_r || disc_info_.media == media_cd_rw; }

 private:
  bool format_unit(uint8_t type, uint32_t blocks, uint8_t parameter);
  bool wait_appendable();
  // Rewrites the first 32 blocks from the new image so that the newest volume descriptors
  // are the ones read first.
  bool rewrite_start_area(const char* failure);

  bool was_blank_ = false;
  uint16_t sessions_ = 0;
  int last_track_ = 0;
};

}  // namespace qr::disc
