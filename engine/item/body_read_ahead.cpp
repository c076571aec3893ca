#include "engine/item/body_read_ahead.h"

#include <algorithm>
#include <cstring>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/stream_callbacks.h"
#include "engine/item/file_read_context.h"
#include "engine/item/own_file_changes.h"
#include "engine/item/transport_stream.h"
#include "engine/item/worker_streams.h"
#include "foundation/byte_stream.h"
#include "foundation/cmprlist.h"
#include "foundation/file_handle.h"
#include "foundation/file_stamp.h"
#include "foundation/gzip_stream.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "platform/security/security_descriptor_posix.h"
#include "platform/winbackup/system_file_protection.h"

namespace qr::engine {
namespace {

// Files from this size on are asked of the disk when they are queued.
constexpr uint64_t asked_ahead_least = 65536;
// Below this a file is always stored as it is: compressing it gains nothing.
constexpr uint64_t smallest_compressed = 512;
// A body goes out in data blocks of the transport stream's size.
constexpr size_t data_block = transport_stream::piece;
static_assert(prepared_body::piece_bytes % data_block == 0);
static_assert(data_block <= bundle::max_payload);

}  // namespace

bool body_compresses(bool compress_files, uint64_t size, const unistr& name, const uint8_t* first,
                     size_t count) {
  return compress_files && size >= smallest_compressed && cmprlist_match(name, first, count) != 1;
}

// The worker's end of the body: whole pieces go to the job thread as they fill. One for each
// worker thread, kept from one body to the next (sink_for): made and freed for each small
// file, its piece's buffer had the allocator hand memory back to the system and take it again
// for every file.
class prepared_body::piece_sink : public byte_stream {
 public:
  piece_sink() : byte_stream(piece_bytes, 1) {}
  // The calling thread's sink, taking `body`'s pieces from now on.
  static piece_sink& sink_for(prepared_body& body) {
    thread_local piece_sink sink;
    sink.reset();
    sink.body_ = &body;
    return sink;
  }

 protected:
  int raw_write(const void* buffer, size_t length) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    piece made;
    prepared_body& body = *body_;
    if (body.cipher_ == nullptr) {
      made.bytes.assign(bytes, bytes + length);
    } else {
      // Pieces are whole numbers of blocks but for the last, so the blocks fall where the
      // transport stream would cut them.
      made.bytes.reserve(blowfish_padded_length(length));
      for (size_t at = 0; at < length; at += data_block) {
        const size_t size = std::min(data_block, length - at);
        const size_t start = made.bytes.size();
        made.bytes.resize(start + blowfish_padded_length(size));
        std::memcpy(made.bytes.data() + start, bytes + at, size);
        body.cipher_->encrypt(made.bytes.data() + start, made.bytes.data() + start, size);
        made.blocks.push_back(uint16_t(size));
      }
    }
    return body.deliver(std::move(made)) ? result_ok : result_failed;
  }
  size_t raw_read(void*, size_t) override { return 0; }

 private:
  prepared_body* body_ = nullptr;
};

prepared_body::prepared_body(const unistr& path, const unistr& name, uint64_t size,
                             bool compress_files, const blowfish* cipher, const datetime& accessed,
                             bool security, uint32_t attributes, const scanned_file* found)
    : path_(path),
      read_path_(path),
      name_(name),
      size_(size),
      compress_files_(compress_files),
      cipher_(cipher),
      accessed_(accessed),
      security_(security),
      listed_attributes_(attributes),
      found_(found != nullptr ? *found : scanned_file{}) {}

size_t prepared_body::weight() const {
  return 1 + size_t(size_ / file_read_context::chunk_size);
}

bool prepared_body::take_security(std::vector<uint8_t>& descriptor) {
  if (!security_captured_) return false;
  descriptor = std::move(descriptor_);
  security_captured_ = false;
  return true;
}

bool prepared_body::changed_while_read(const file_info& found) const {
  return engine::changed_while_read(opened_status_, read_status_, found);
}

bool prepared_body::access_put_back(const datetime& accessed) const {
  return access_put_back_ && stamp_file_time(accessed_) == stamp_file_time(accessed);
}

// Reading moved the access time: put it back, and only it, so that a file changed while it
// was read keeps the write time of its change. The system's protected files are left alone.
file_handle::status prepared_body::put_back_access_time(file_read_context& reader,
                                                        const file_handle::status& read) {
  if (stamp_file_time(accessed_) == 0 ||
      winbackup::is_file_protected(expand_path(read_path_).view()))
    return read;
  access_put_back_ = true;
  // The listed attributes tell whether a cleared archive bit must be kept clear, without
  // reading them again.
  return reader.put_back_access_time(read, accessed_, listed_attributes_);
}

bool prepared_body::wait_ready() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return state_ != state::waiting; });
  return state_ == state::ready;
}

bool prepared_body::next(piece& out) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return !pieces_.empty() || done_; });
  if (pieces_.empty()) {
    // What was counted after the last piece (a failed tail, say) still counts.
    out = piece{{}, {}, counted_, failed_now_};
    counted_ = 0;
    failed_now_ = false;
    return out.counted > 0 || out.failed_now;
  }
  out = std::move(pieces_.front());
  pieces_.pop_front();
  changed_.notify_all();
  return true;
}

void prepared_body::stop() {
  std::lock_guard guard(lock_);
  stop_ = true;
}

void prepared_body::abandon() {
  std::lock_guard guard(lock_);
  abandoned_ = true;
  pieces_.clear();
  changed_.notify_all();
}

bool prepared_body::giving_up() {
  std::lock_guard guard(lock_);
  return stop_ || abandoned_;
}

void prepared_body::settle(state s) {
  std::lock_guard guard(lock_);
  state_ = s;
  if (s == state::unusable) done_ = true;
  changed_.notify_all();
}

bool prepared_body::deliver(piece made) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return pieces_.size() < pieces_in_flight || abandoned_; });
  if (abandoned_) return false;
  made.counted = counted_;
  made.failed_now = failed_now_;
  pieces_.push_back(std::move(made));
  counted_ = 0;
  failed_now_ = false;
  changed_.notify_all();
  return true;
}

void prepared_body::produce() {
  file_read_context reader;
  const scanned_file* found = found_.reachable() ? &found_ : nullptr;
  if (giving_up() || reader.open(read_path_, size_, found) != result_ok)
    return settle(state::unusable);
  reader.next();
  // A file that cannot be read at all is left to the job thread, which reports it.
  if (reader.failed()) return settle(state::unusable);
  compressed_ = body_compresses(compress_files_, size_, name_, reader.chunk(), reader.count());
  if (security_) {
    // Taken from the file being read: opening it again by its path costs four calls a file.
    // The listing's status gives its owner and mode: a change of them since moved its change
    // time, which tells the file changed while it was read.
    descriptor_ = found != nullptr ? security::read_security_descriptor(
                                         read_path_.view(), reader.descriptor(),
                                         fs::host_stat_of(found->status))
                                   : security::read_security_descriptor(read_path_.view(),
                                                                        reader.descriptor());
    security_captured_ = true;
  }
  settle(state::ready);

  // The same chunks through the same streams as the job thread's own body writer.
  piece_sink& sink = piece_sink::sink_for(*this);
  gzip_stream& gz = thread_body_streams().gz;
  byte_stream* out = &sink;
  if (compressed_) {
    gz.open(&sink, "w");
    out = &gz;
  }
  while (reader.count() > 0 && !giving_up()) {
    out->write(reader.chunk(), reader.count());
    const bool counts = !reader.failed();
    const uint64_t count = reader.count();
    reader.next();
    std::lock_guard guard(lock_);
    if (counts) counted_ += count;
    if (reader.failed_now()) failed_now_ = true;
  }
  if (compressed_) gz.close();
  sink.flush();
  const file_handle::status read_status = reader.current_status();
  const file_handle::status opened_status = reader.opened_status();
  const file_handle::status kept_status = put_back_access_time(reader, read_status);
  reader.close();
  std::lock_guard guard(lock_);
  opened_status_ = opened_status;
  read_status_ = read_status;
  kept_status_ = kept_status;
  read_failed_ = reader.failed();
  done_ = true;
  changed_.notify_all();
}

body_read_ahead::body_read_ahead(unsigned workers, bool compress_files)
    : compress_files_(compress_files),
      max_files_(files_per_worker * pool_threads(workers)),
      budget_(2 * pool_threads(workers) * prepared_body::pieces_in_flight *
              prepared_body::piece_bytes),
      workers_(pool_threads(workers), [](prepared_body& body) { body.produce(); },
               chunks_per_awake_worker) {}

uint64_t body_read_ahead::held_by(const prepared_body& body) {
  // A body's pieces hold about its size (stored blocks of data that does not shrink add a few
  // bytes), and never more than the pieces in flight.
  constexpr uint64_t most = prepared_body::pieces_in_flight * prepared_body::piece_bytes;
  return std::min(body.size() + prepared_body::piece_bytes / 8, most);
}

body_read_ahead::~body_read_ahead() {
  // The workers then end the bodies they are on.
  for (const auto& body : claimable_) body->abandon();
}

void body_read_ahead::queue(const unistr& path, const unistr& name, uint64_t size,
                            const datetime& accessed, bool security, uint32_t attributes,
                            const scanned_file* found) {
  const bundle::bundle_stream* stream = bundle::job_stream();
  const blowfish* cipher = stream != nullptr && stream->keyed() ? &stream->cipher() : nullptr;
  auto body = std::make_shared<prepared_body>(path, name, size, compress_files_, cipher, accessed,
                                              security, attributes, found);
  // The disk starts on a big file as it is queued, while the workers are still on the files
  // before it; a small one is read before asking ahead would pay for its open.
  if (size >= asked_ahead_least) {
    // Its open asks for the file's first stretch.
    file_read_context file;
    file.open(path, size, found);
  }
  held_ += held_by(*body);
  claimable_.push_back(body);
  waiting_ = waiting_ || holding_;
  workers_.submit(std::move(body), !holding_);
}

void body_read_ahead::start() {
  if (waiting_) workers_.wake();
  holding_ = waiting_ = false;
}

std::shared_ptr<prepared_body> body_read_ahead::take(const unistr& path, uint64_t size) {
  const auto found = std::find_if(claimable_.begin(), claimable_.end(),
                                  [&](const auto& body) { return body->path() == path; });
  if (found == claimable_.end()) return nullptr;
  std::shared_ptr<prepared_body> body = *found;
  for (auto skipped = claimable_.begin(); skipped != found; ++skipped) {
    (*skipped)->abandon();
    held_ -= held_by(**skipped);
  }
  held_ -= held_by(*body);
  claimable_.erase(claimable_.begin(), found + 1);
  if (body->size() == size) return body;
  body->abandon();
  return nullptr;
}

}  // namespace qr::engine
