#include "disc/cd_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

#include "disc/host_file.h"
#include "disc/iso_image_builder.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"
#include "platform/sync/wait.h"

namespace qr::disc {

namespace {

// The name of the lock every process takes for a drive while it writes or erases on it.
std::string drive_lock_name(const DriveAddress& address) {
  std::string name = "QrBurnDrive_";
  name += address.device.empty() ? std::string(1, address.letter) : address.device;
  return name;
}

bool ends_operation(int32_t code) {
  return code == notice_complete || code == notice_cancelled || code == notice_error ||
         code == notice_erase_complete;
}

}  // namespace

CCDWriter::CCDWriter(const CCDDrive& prepared) : CCDDrive(prepared) {}

CCDWriter::~CCDWriter() { Join(); }

void CCDWriter::Join() {
  if (worker_.joinable()) worker_.join();
}

bool CCDWriter::SetBurnProof(bool on) {
  burn_proof_ = on && HasCapability(cap_underrun_protection);
  return burn_proof_ == on || !on;
}

bool CCDWriter::SetWriteSpeed(uint16_t speed) {
  uint8_t cdb[12] = {scsi::mmc_set_cd_speed};
  const uint16_t value = speed == 0 ? 0xFFFF : speed;
  scsi::put_be(&cdb[2], 2, value);
  scsi::put_be(&cdb[4], 2, value);
  if (!Send(cdb, 12, nullptr, 0, false, 30, nullptr)) {
    Trace("SetWriteSpeed Failed.", error_.sense, sizeof error_.sense);
    return false;
  }
  GetDriveCapabilitiesPage();
  return true;
}

bool CCDWriter::start_worker(void (CCDWriter::*body)()) {
  if (busy_.exchange(true)) return false;
  Join();
  // Each operation starts with no cancel and no failure of its own: a cancel asked from here
  // on holds, and an error names this operation's failure, never an earlier one's.
  ClearCancel();
  details_ = WriterErrorDetails();
  std::promise<bool> started;
  std::future<bool> result = started.get_future();
  const std::string name = drive_lock_name(address_);
  worker_ = std::thread([this, body, name, &started] {
    // The lock is owned by this thread, so a worker that dies lets the next one in.
    sync::mutex lock;
    const bool made = sync::succeeded(lock.create(name, false));
    const uint32_t got = made ? sync::wait_one(lock, 0) : sync::wait_failed;
    const bool owned = got == sync::wait_object_0 || got == sync::wait_abandoned_0;
    started.set_value(owned);
    if (!owned) return;
    holding_end_ = true;
    (this->*body)();
    holding_end_ = false;
    // An operation that told no end (a writer without an erase of its own) ends in an error,
    // or its waiters would wait for ever.
    if (!end_held_) {
      Fail(write_error_drive, "The operation ended without an outcome.", false);
      held_ = notice_;
      held_.code = notice_error;
    }
    end_held_ = false;
    WriterStatusSink* const sink = sink_;
    const WriterNotice end = held_;
    // The drive is free before its end is told: whoever the notice wakes may use it at once.
    lock.release();
    busy_ = false;
    if (sink) sink->OnWriterStatus(end);
  });
  if (result.get()) return true;
  worker_.join();
  busy_ = false;
  return false;
}

bool CCDWriter::StartWrite(int mode, CTrackList* list, WriterStatusSink* sink) {
  if (!list || !sink || (mode != write_track_at_once && mode != write_disc_at_once)) return false;
  if (busy_) return false;
  tracks_ = list;
  sink_ = sink;
  mode_ = mode;
  return start_worker(&CCDWriter::write_worker);
}

bool CCDWriter::StartErase(WriterStatusSink* sink, bool quick, uint32_t seconds) {
  if (!sink || busy_) return false;
  sink_ = sink;
  erase_quick_ = quick;
  erase_seconds_ = seconds;
  notice_ = WriterNotice{};
  if (!start_worker(&CCDWriter::erase_worker)) return false;
  return true;
}

void CCDWriter::write_worker() {
  if (mode_ == write_track_at_once) WriteTAO();
  if (mode_ == write_disc_at_once) WriteDAO();
}

void CCDWriter::erase_worker() {
  Post(notice_erasing);
  // The erase posts its own completion or error notice.
  EraseDiscSync(erase_quick_, erase_seconds_);
}

void CCDWriter::Cancel() {
  std::lock_guard<std::mutex> hold(cancel_lock_);
  cancelled_ = true;
}

bool CCDWriter::IsCancelled() const {
  std::lock_guard<std::mutex> hold(cancel_lock_);
  return cancelled_;
}

void CCDWriter::ClearCancel() {
  std::lock_guard<std::mutex> hold(cancel_lock_);
  cancelled_ = false;
}

void CCDWriter::OnCacheStatus(const cache_status& status) {
  if (sink_) sink_->OnCacheStatus(status);
}

void CCDWriter::Post(int32_t code, uint32_t current, uint32_t total) {
  notice_.code = code;
  notice_.current = code == notice_progress ? current : 0;
  notice_.total = code == notice_progress ? total : 0;
  notice_.writer = this;
  // A worker's last notice waits until the drive is free (start_worker tells it).
  if (holding_end_ && ends_operation(code)) {
    held_ = notice_;
    end_held_ = true;
    return;
  }
  if (sink_) sink_->OnWriterStatus(notice_);
}

void CCDWriter::Fail(int32_t number, const char* message, bool with_drive) {
  details_.number = number;
  details_.message = message;
  details_.notice = notice_;
  if (with_drive) details_.drive = error_;
}

bool CCDWriter::InitReadBuffer(CTrackList& list) {
  read_buffer_ = std::make_unique<CTrackBuffer>();
  return read_buffer_->Init(&list, CTrackBuffer::writer_capacity, CTrackBuffer::writer_unit,
                            CTrackBuffer::writer_percent);
}

void CCDWriter::FreeReadBuffer() {
  if (read_buffer_) read_buffer_->Stop();
  read_buffer_.reset();
}

bool CCDWriter::InitWriteBuffer(uint32_t block_size) {
  return write_buffer_.Allocate(size_t(block_size) *
                                std::max(blocks_per_command_, dvd_blocks_per_command));
}

void CCDWriter::FreeWriteBuffer() { write_buffer_.Free(); }

size_t CCDWriter::ReadChunk(uint8_t* buffer, size_t bytes) {
  size_t got = 0;
  while (got < bytes) {
    const size_t n = read_buffer_->Get(buffer + got, bytes - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

void CCDWriter::place_first_track(uint32_t address) {
  CTrack* first = tracks_->GetTrack(1);
  // An image records absolute addresses: it is laid out again for where it will lie.
  if (auto* image = dynamic_cast<CIsoImageBuilder*>(first)) {
    image->SetInitialLBA(address);
    image->Layout(false);
  }
  first->SetStartAddress(address);
}

bool CCDWriter::cache_first() {
  Post(notice_caching);
  tracks_->SetImageFileMode(false);
  if (!tracks_->Setup(tracks_->GetImageFile(), "", this)) return false;
  tracks_->SetImageFileMode(true);
  return true;
}

bool CCDWriter::begin_write(const char* start_line) {
  notice_.track_count = int(tracks_->TrackCount());
  notice_.track_number = 0;
  Post(notice_preparing);
  Trace(start_line);
  if (!PrepareWrite()) return false;
  if (InitWriteBuffer(raw_block_size)) return true;
  Trace("InitTrackBuffer Failed...");
  Fail(write_error_write_buffer_init, "Error occurred initializing write buffer.");
  return false;
}

bool CCDWriter::WriteTAO() {
  const int count = int(tracks_->TrackCount());
  char line[128];
  std::snprintf(line, sizeof line, "CCDWriter::WriteTAO - Write Start: Track %d of %d Tracks", 0,
                count);
  bool ok = begin_write(line);
  uint32_t address = 0;
  if (ok) ok = InitTAO(address);
  if (ok) place_first_track(address);
  if (ok) ok = start_reading();
  for (int n = 1; ok && n <= count; ++n) {
    CTrack& track = *tracks_->GetTrack(n);
    if (!SetTrackWriteMode(track)) {
      read_buffer_->Stop();
      ok = false;
      break;
    }
    ok = WriteTrack(track, address);
    if (!ok) break;
    Post(notice_closing_track);
    if (n < count) {
      SyncCache(close_seconds);
      address = GetNextWritableAddress();
    }
  }
  if (ok && !IsCancelled()) ok = FinishTAO();
  return end_write(ok, tracks_->GetCacheFirst(), "WriteTAO");
}

bool CCDWriter::start_reading() {
  if (tracks_->GetCacheFirst() && !cache_first()) return false;
  if (!InitReadBuffer(*tracks_)) {
    Trace("InitTrackBuffer Failed...");
    Fail(write_error_read_buffer_init, "Error occurred initializing read buffer.");
    return false;
  }
  if (!read_buffer_->Start()) {
    Fail(write_error_read_buffer, "Error occurred in read buffer operation.");
    return false;
  }
  return true;
}

bool CCDWriter::end_write(bool ok, bool delete_image, const char* loop) {
  EndWrite();
  FreeReadBuffer();
  FreeWriteBuffer();
  // The image file is named in the library's Windows form, like every file it opens.
  if (delete_image) host_file::Delete(tracks_->GetImageFile());

  char line[128];
  if (IsCancelled()) {
    details_.Reset();
    std::snprintf(line, sizeof line, "CCDWriter::%s - Writing Cancelled!", loop);
    Trace(line);
    Post(notice_cancelled);
    return true;
  }
  if (ok) {
    std::snprintf(line, sizeof line, "CCDWriter::%s - Writing Complete!", loop);
    Trace(line);
    Post(notice_complete);
    return true;
  }
  std::snprintf(line, sizeof line, "CCDWriter::WriteTAO - Write Error: Track %d of %d Tracks",
                notice_.track_number, notice_.track_count);
  Trace(line);
  std::snprintf(line, sizeof line, "Write Error#: %d\t\tDrive Error#: %d", details_.number,
                details_.drive.code);
  Trace(line);
  Post(notice_error);
  return false;
}

bool CCDWriter::WriteTrack(CTrack& track, uint32_t& address) {
  const uint32_t total = track.GetLength().Frames();
  const uint32_t block_size = track.GetBlockSize();
  notice_.track_number = track.GetTrackNumber();
  char line[128];
  std::snprintf(line, sizeof line, "CCDWriter::WriteTrack - Track: %d  Blocks: %u:",
                notice_.track_number, total);
  Trace(line);
  if (total == 0 || block_size == 0) {
    // An empty track would leave a track the drive cannot close.
    Fail(write_error_drive, "Error occurred writing data to disc.", false);
    return false;
  }
  Post(notice_progress, 0, total);
  uint32_t written = 0;
  while (written < total) {
    // Only this track's bytes: the next track's blocks belong to its own write mode.
    const uint32_t blocks = std::min(total - written, blocks_per_command_);
    const size_t bytes = size_t(blocks) * block_size;
    size_t got = ReadChunk(write_buffer_.data(), bytes);
    // A partial last block is padded with zeros; anything shorter is a source that ended early.
    if (got < bytes && got > bytes - block_size && !read_buffer_->HasError()) {
      std::memset(write_buffer_.data() + got, 0, bytes - got);
      got = bytes;
    }
    if (got != bytes || read_buffer_->HasError()) {
      // A source that failed or ended early must not count as written. One that could not
      // be opened refused the write (an image names why itself): no block of it was written.
      const bool refused = read_buffer_->OpenFailed();
      read_buffer_->Stop();
      Fail(write_error_read_buffer,
           refused ? "The write stopped: the data to write could not be made or opened."
                   : "Error occurred in read buffer operation.",
           false);
      return false;
    }
    if (!WriteBlocks(write_buffer_.data(), bytes, address, blocks)) {
      read_buffer_->Stop();
      Fail(write_error_drive, "Error occurred writing data to disc.");
      return false;
    }
    if (IsCancelled()) {
      read_buffer_->Stop();
      return false;
    }
    written += blocks;
    Post(notice_progress, written, total);
  }
  std::snprintf(line, sizeof line,
                "CCDWriter::WriteTrack - Completed Track: %d  BlocksWritten: %u  Total Blocks: %u",
                notice_.track_number, written, total);
  Trace(line);
  return true;
}

}  // namespace qr::disc
