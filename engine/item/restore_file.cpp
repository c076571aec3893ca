// Writing one stored file back, or comparing it with the disk.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/properties_record.h"
#include "engine/bundle/stream_callbacks.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/item/acl_stream.h"
#include "engine/item/file_items.h"
#include "engine/item/file_write_context.h"
#include "engine/item/folder_cache.h"
#include "engine/item/item_job.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"
#include "engine/item/link_item.h"
#include "engine/item/passed_damage.h"
#include "engine/item/recorded_values.h"
#include "engine/item/restore_place.h"
#include "engine/item/transport_stream.h"
#include "engine/item/verify_ahead.h"
#include "engine/item/worker_streams.h"
#include "engine/item/restore_ahead.h"
#include "engine/item/restore_pool.h"
#include "engine/item/body_buffer.h"
#include "foundation/blowfish.h"
#include "foundation/results.h"
#include "foundation/gzip_stream.h"
#include "foundation/unc_files.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_time.h"

namespace qr::engine {

namespace {

using bundle::BUNDLE_TRANSPORT_S;
using bundle::transport_message_level;

inline constexpr size_t marker_size = 3;

// The collected descriptor of an item is freed however the item ends.
struct collected_acl {
  ~collected_acl() { acl_stream_drop(); }
};

// An item's body as the job thread reads it: inflated when it was stored compressed, through
// the thread's own gzip stream.
class stored_body {
 public:
  stored_body(BUNDLE_TRANSPORT_S& t, bool compressed)
      : body_(t), gz_(thread_body_streams().gz), compressed_(compressed) {
    if (compressed_) gz_.open(&body_, "r");
  }
  ~stored_body() {
    if (compressed_) gz_.close();
  }
  byte_stream& reader() { return compressed_ ? static_cast<byte_stream&>(gz_) : body_; }
  // The compressed data did not come back whole.
  bool failed() const { return compressed_ && gz_.failed(); }

 private:
  transport_stream body_;
  gzip_stream& gz_;
  const bool compressed_;
};

// The messages of a target that could not be opened for writing.
void report_unwritable(BUNDLE_TRANSPORT_S& t, item_job& job, fs::result why,
                       const std::string& target) {
  if (why == fs::cant_resolve_filename)
    transport_message_level(level_error, t, text_unsafe_path, target.c_str());
  else
    transport_message_level(level_error, t, text_write_error, int(why), target.c_str());
  job.restore_warning_seen = true;
}

// Whether the item's name in the set and the path its data begins with still say the same.
bool names_agree(const BUNDLE_TRANSPORT_S& t, const unistr& path) {
  return item_names_agree(std::string_view(t.path, strnlen(t.path, sizeof t.path)), sizeof t.path,
                          path);
}

// Whether the stream holds enciphered data that this job cannot read.
bool unreadable_without_key() {
  bundle::bundle_stream* s = bundle::job_stream();
  return s != nullptr && s->current().enc != 0 && !s->keyed();
}

// What the existing-file rule says of the target: true to skip it.
bool kept_by_exist_rule(BUNDLE_TRANSPORT_S& t, item_job& job, const restore_place& place,
                        const file_info& info, const char* path) {
  const int rule = job.params->exist_action;
  if (rule == exist_always_replace) return false;
  confined_folder folder;
  if (folder.open(place, false, job.restore_folders) != fs::ok) return false;
  struct stat st;
  if (::fstatat(folder.fd(), folder.leaf().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (rule == exist_never_replace) {
    transport_message_level(level_info, t, text_file_exists, path);
  } else {
    if (int64_t(st.st_mtim.tv_sec) <= stamp_seconds(info.modified)) return false;
    transport_message_level(level_info, t, text_existing_newer, path);
  }
  job.restore_warning_seen = true;
  return true;
}

// The body of a stored link, its target text; false when it is longer than any link or not
// the item's recorded size. The body is read to its end either way.
bool read_link_body(byte_stream& reader, int64_t recorded_size, std::string& text) {
  char chunk[512];
  size_t delivered = 0;
  for (size_t n; (n = reader.read(chunk, sizeof chunk)) > 0;) {
    delivered += n;
    if (text.size() <= max_link_text) text.append(chunk, std::min(n, max_link_text + 1 - text.size()));
  }
  return delivered <= max_link_text && delivered == uint64_t(recorded_size);
}

// Writes back or verifies a stored link; true when it was skipped.
bool settle_link(BUNDLE_TRANSPORT_S& t, item_job& job, const restore_place& place,
                 const file_info& info, const std::string& text, bool verify, bool obey_exist_rule) {
  const std::string target = place.path.str();
  if (verify) {
    const link_check found = compare_link(place, text);
    if (found == link_check::same) return false;
    transport_message_level(level_error, t,
                            found == link_check::missing ? text_verify_missing : text_verify_mismatch,
                            target.c_str());
    job.verify_error_seen = true;
    return true;
  }
  if (obey_exist_rule && kept_by_exist_rule(t, job, place, info, target.c_str())) return true;
  const fs::result made = create_link(place, text, stamp_file_time(info.accessed),
                                      stamp_file_time(info.modified));
  // A link may now stand where a kept folder's path led: the next file walks again.
  if (job.restore_folders != nullptr) job.restore_folders->forget();
  if (made == fs::ok) return false;
  if (made == fs::cant_resolve_filename)
    transport_message_level(level_error, t, text_unsafe_path, target.c_str());
  else
    transport_message_level(level_error, t, text_write_error, int(made), target.c_str());
  job.restore_warning_seen = true;
  return true;
}

// The set's cipher when a file's body blocks may go to a worker as they are stored, for it to
// decipher: the blocks are read from the job's keyed stream. Null otherwise.
const blowfish* worker_cipher(const BUNDLE_TRANSPORT_S& t) {
  const bundle::bundle_stream* s = bundle::job_stream();
  return s != nullptr && s->keyed() && bundle::reads_job_stream(t) ? &s->cipher() : nullptr;
}

// Reads one body block for a worker that deciphers it (fed_enciphered) into `buffer`, which
// holds body_chunk bytes; `fed` is the length to feed. Returns what call_read_block would.
static_assert(body_chunk >= 1 + block_buffer_size, "a lead byte and a whole block fit the buffer");
int read_block_to_decipher(uint8_t* buffer, size_t& fed) {
  bundle::bundle_stream& s = *bundle::job_stream();
  const int n = s.read_block(buffer + 1, block_buffer_size, false, false);
  const bundle::block_header& block = s.current();
  buffer[0] = uint8_t((block.pad & fed_pad_mask) | (block.enc != 0 ? fed_enciphered : 0));
  fed = 1 + size_t(block.size);
  return n;
}

// The damage the job's stream had met when an item began: more by the end of its body means
// the set was damaged where the body was read. A body stored as it is has no check of its
// own, so for it that is the only sign that its data is not what was written, though its
// length may still be right (a block enciphered with bytes lost from it, say).
class damage_mark {
 public:
  explicit damage_mark(const BUNDLE_TRANSPORT_S& t)
      : stream_(bundle::reads_job_stream(t) ? bundle::job_stream() : nullptr),
        at_(stream_ != nullptr ? stream_->damage_seen() : 0) {}
  bool passed() const { return stream_ != nullptr && stream_->damage_seen() != at_; }

 private:
  const bundle::bundle_stream* stream_;
  uint64_t at_;
};

// Hands an item's body, as the set holds it, to the worker that takes it in `ahead` (a
// restore's or a verify's): a body of one chunk waits for its batch, a longer one goes out as
// it comes. A stop ends the body early.
template <typename Ahead>
void feed_stored_body(BUNDLE_TRANSPORT_S& t, item_job& job, Ahead& ahead, chunk_feed& feed,
                      uint8_t* buffer, const blowfish* cipher, const damage_mark& mark) {
  const size_t most = cipher != nullptr ? 1 + block_buffer_size : block_buffer_size;
  for (size_t chunks = 0; !job.stop_now(); ++chunks) {
    // The block is read straight into the worker's chunk; into `buffer` only once the worker
    // wants no more, as the body is read to its end either way.
    uint8_t* const room = feed.room(most);
    uint8_t* const into = room != nullptr ? room : buffer;
    size_t fed = 0;
    const int n = cipher != nullptr ? read_block_to_decipher(into, fed)
                                    : bundle::call_read_block(t, into, int(block_buffer_size));
    if (n <= 0) break;
    if (chunks == 1) ahead.hand_out();
    if (room != nullptr)
      feed.commit(cipher != nullptr ? fed : std::min(size_t(n), block_buffer_size));
  }
  feed.end(job.stop_now(), mark.passed());
  ahead.ready();
}

// Whether the set could not be read on while an item's body was read from the job's stream:
// a read error or a set cut short ended the body, not the item's end.
bool body_unread(const BUNDLE_TRANSPORT_S& t) {
  const bundle::bundle_stream* s = bundle::job_stream();
  return s != nullptr && bundle::reads_job_stream(t) && s->cut_short();
}

// Reports a compare run by the verify pool as restore_file reports its own.
void report_verify(BUNDLE_TRANSPORT_S& t, item_job& job, pending_verify& compared) {
  count_bytes(job, int64_t(compared.delivered()));
  const std::string target = compared.place().path.str();
  const pending_verify::outcome found = compared.result();
  const bool skipped = found != pending_verify::outcome::same;
  // A body the set could not give whole says nothing of the file on disk, nor does its
  // claimed size say how much the set held.
  const bool unread = skipped && compared.unread();
  if (unread) {
    transport_message_level(level_error, t, text_verify_unread, target.c_str());
    job.item_errors_seen = true;
  } else if (skipped && found != pending_verify::outcome::missing && compared.damaged()) {
    // The stored copy is at fault, not the disk.
    transport_message_level(level_error, t, text_bad_item, target.c_str());
    job.item_errors_seen = true;
  } else if (skipped) {
    transport_message_level(level_error, t,
                            found == pending_verify::outcome::missing ? text_verify_missing
                                                                      : text_verify_mismatch,
                            target.c_str());
    job.verify_error_seen = true;
  } else {
    bundle::transport_message(t, text_progress, target.c_str());
  }
  // A skipped file counts its size as processed, but for one whose stored data did not come
  // back whole: its bytes counted are what the set held of it.
  const bool short_body = unread || compared.damaged();
  count_item(job, skipped && !short_body ? int64_t(compared.recorded_size()) : 0, skipped);
}

// Reports a file written back as a restore one file after the other reports it, step by
// step; `counted`: its bytes were counted as they went. `close_item` closes the item after the
// last message, as a file written on the job thread does.
void report_restore(BUNDLE_TRANSPORT_S& t, item_job& job, pending_restore& written, bool counted,
                    bool close_item) {
  const restore_pool::reporting in_order;
  const restore_outcome& o = written.outcome();
  const std::string target = written.place().path.str();
  bool skipped = false;
  if (o.created != fs::ok) {
    report_unwritable(t, job, o.created, target);
    skipped = true;
  } else {
    bool failed = o.write_failed;
    if (failed) {
      transport_message_level(level_error, t, text_write_error, o.write_answer, target.c_str());
      job.restore_warning_seen = true;
    }
    if (o.stopped) {
      skipped = true;
    } else {
      if (o.damaged && !failed) {
        transport_message_level(level_error, t, text_bad_item, target.c_str());
        failed = true;
      }
      if (failed || o.finished != fs::ok) {
        if (!failed) transport_message_level(level_error, t, text_write_error, int(o.finished), target.c_str());
        transport_message_level(level_error, t, text_partial_removed, target.c_str());
        job.restore_warning_seen = job.item_errors_seen = true;
        skipped = true;
      } else if (job.params->virus_scan && job.av_check_file &&
                 job.av_check_file(written.place().path) == 1) {
        transport_message_level(level_warning, t, text_restore_infected, target.c_str());
        job.restore_warning_seen = true;
        skipped = true;
        if (job.params->skip_infected) unc_remove(written.place().path);
      }
    }
  }
  // Only a file left in place counts as restored: the bytes of one that is not (counted as
  // they were written, when they were) are no restored bytes, and a damaged one counts what
  // the set held of it rather than the size it claims.
  const int64_t delivered = int64_t(o.delivered);
  if (!skipped && o.unstamped) {
    transport_message_level(level_warning, t, text_file_unstamped, target.c_str());
    job.restore_warning_seen = true;
  }
  if (!skipped && !counted) count_bytes(job, delivered);
  if (skipped && counted) take_back_bytes(job, delivered);
  if (!skipped) bundle::transport_message(t, text_progress, target.c_str());
  if (close_item) bundle::call_item_closed(t);
  count_item(job, !skipped ? 0 : o.damaged ? delivered : int64_t(written.recorded_size()), skipped);
}

// Writes a stored file back: on the job's workers when it has them (the body is read here
// and fed to them), else here and now. The ACL side stream has been read.
void restore_body(BUNDLE_TRANSPORT_S& t, item_job& job, restore_place&& place,
                  const std::string& target, const file_info& info, bool compressed,
                  bool obey_exist_rule, bool may_defer, uint8_t* buffer, const damage_mark& mark) {
  auto report = [&](pending_restore& p) { report_restore(t, job, p, false, false); };
  // A file written now comes after those handed out before it.
  if (!may_defer && job.finishing != nullptr) job.finishing->settle(true, report);
  restore_ahead* const ahead = may_defer ? job.finishing : nullptr;
  // A later file of a target still being written must land after it.
  if (ahead != nullptr && ahead->writing(place.path)) ahead->settle(true, report);
  if (obey_exist_rule && kept_by_exist_rule(t, job, place, info, target.c_str())) {
    bundle::call_item_closed(t);
    count_item(job, int64_t(info.size.low64()), true);
    return;
  }
  // Workers decipher the body, so the job thread only reads it.
  const blowfish* const cipher = ahead != nullptr ? worker_cipher(t) : nullptr;
  auto pending = std::make_shared<pending_restore>(std::move(place), info, compressed,
                                                   acl_stream_take(), job.stop_immed, cipher);
  const fs::result opened = pending->open_folder(job.restore_folders);
  if (opened != fs::ok) {
    report_unwritable(t, job, opened, target);
    bundle::call_item_closed(t);
    count_item(job, int64_t(info.size.low64()), true);
    return;
  }
  if (ahead == nullptr) {
    transport_stream stored(t);
    pending->write_back(stored, buffer, [&](size_t n) { count_bytes(job, int64_t(n)); },
                        [&] { return mark.passed(); });
    report_restore(t, job, *pending, true, true);
    return;
  }
  ahead->start(pending, report);
  feed_stored_body(t, job, *ahead, pending->feed(), buffer, cipher, mark);
  bundle::call_item_closed(t);
}

// Hands a stored file to the job's verify pool, whose worker inflates it and compares it with
// the disk; the pool reports the outcome and counts the item once the compare is done.
void verify_on_worker(BUNDLE_TRANSPORT_S& t, item_job& job, const restore_place& place,
                      int64_t recorded_size, bool compressed, uint8_t* buffer,
                      const damage_mark& mark) {
  const blowfish* const cipher = worker_cipher(t);
  auto compare = job.compares->start(place, uint64_t(recorded_size), compressed, cipher,
                                     [&](pending_verify& p) { report_verify(t, job, p); });
  feed_stored_body(t, job, *job.compares, compare->feed(), buffer, cipher, mark);
  if (body_unread(t)) compare->mark_unread();
  bundle::call_item_closed(t);
}

}  // namespace

void settle_verifies(BUNDLE_TRANSPORT_S* transport, bool all) {
  item_job& job = current_item_job();
  if (job.compares != nullptr)
    job.compares->settle(all, [&](pending_verify& p) { report_verify(*transport, job, p); });
}

void settle_restores(BUNDLE_TRANSPORT_S* transport, bool all) {
  item_job& job = current_item_job();
  if (job.finishing != nullptr)
    job.finishing->settle(all, [&](pending_restore& p) {
      report_restore(*transport, job, p, false, false);
    });
}

void set_back_damaged_block(const BUNDLE_TRANSPORT_S& t) {
  bundle::bundle_stream* s = bundle::job_stream();
  if (s != nullptr && bundle::reads_job_stream(t)) s->set_back_block();
}

size_t restores_in_flight() {
  const item_job& job = current_item_job();
  return job.finishing != nullptr ? job.finishing->in_flight() : 0;
}

BUNDLE_STATUS restore_file(BUNDLE_TRANSPORT_S* transport, const char* bundle_name,
                           bool may_defer) {
  BUNDLE_TRANSPORT_S& t = *transport;
  item_job& job = current_item_job();
  const job_params& params = *job.params;
  const bool verify = t.op == bundle::op_verify;
  const bool restore = t.op == bundle::op_restore;
  const bool from_system_state =
      strncasecmp(bundle_name, system_state_prefix, std::strlen(system_state_prefix)) == 0;
  collected_acl acl_guard;

  bundle::call_item_opened(t);
  const damage_mark mark(t);
  body_buffer buffer;
  const int path_length = bundle::call_read_block(t, buffer.data(), int(block_buffer_size));
  bool blocks_whole = utf16_text_whole(buffer.data(), path_length);
  if (!blocks_whole) set_back_damaged_block(t);
  // The path stays in UTF-16 as the set holds it; only a message takes it in UTF-8.
  const unistr stored_path = text_of_utf16le(buffer.data(), size_t(std::max(path_length, 0)));
  const unistr path(bundle::item_path_without_tag(stored_path.view()));
  // A path the data does not give is said by the item's name in the set.
  auto narrow = [&] {
    return path.empty() ? std::string(bundle::item_path_without_tag(t.path)) : path.str();
  };

  auto give_up = [&](int64_t size) {
    bundle::call_item_closed(t);
    count_item(job, size, true);
    return bundle_status_ok;
  };
  if (unreadable_without_key()) {
    transport_message_level(level_error, t, text_no_key, narrow().c_str());
    job.key_failure_seen = job.item_errors_seen = true;
    return give_up(0);
  }

  const int properties_length =
      blocks_whole ? bundle::call_read_block(t, buffer.data(), int(block_buffer_size)) : 0;
  const unistr properties = text_of_utf16le(buffer.data(), size_t(std::max(properties_length, 0)));
  if (blocks_whole && !utf16_text_whole(buffer.data(), properties_length)) {
    blocks_whole = false;
    set_back_damaged_block(t);
  }
  file_info info;
  bundle::damaged_values bad_values;
  // A size beyond what a file can have (a signed 64-bit length), or one that is no number, is
  // no file's: the record is damaged, and nothing is counted or made from it.
  if (!blocks_whole || path.empty() || properties.empty() ||
      bundle::properties_read(properties, info, &bad_values) != result_ok ||
      sizes_damaged(bad_values) || !info.size.fits64() || info.size.low64() > uint64_t(INT64_MAX)) {
    // An item a counted restore did not choose, by the name the set gives it, is read past:
    // its damage is no loss of this restore. A chosen one lost under a damaged name is
    // named by what the count lacks.
    if (restore && restore_counts_chosen(params) && !restore_selection_hit(params, t.tag) &&
        selection_test(params, unistr(bundle::item_path_without_tag(t.path)), true) ==
            selection_not_selected)
      return give_up(0);
    transport_message_level(level_error, t, text_bad_item, narrow().c_str());
    job.item_errors_seen = true;
    return give_up(0);
  }
  if (!names_agree(t, path)) {
    // Either name may be the damaged one: both are said, so the file is found by its own.
    const std::string name(bundle::item_path_without_tag(t.path));
    const bool chosen = restore_selection_hit(params, t.tag) || chosen_itself(params, name) ||
                        chosen_itself(params, narrow());
    if (!hold_passed_damage(chosen, text_names_disagree, name, narrow())) {
      transport_message_level(level_error, t, text_names_disagree, name.c_str(), narrow().c_str());
      job.item_errors_seen = true;
    }
    return give_up(0);
  }
  const int64_t recorded_size = int64_t(info.size.low64());
  const bool is_folder = (info.attributes & fs::attr_directory) != 0;

  if (restore) {
    const int selected = selection_test(params, path, is_folder);
    if (selected < selection_selected && !restore_selection_hit(params, t.tag)) {
      if (selected == selection_not_selected) return bundle_status_ok;
      if (is_folder)
        transport_message_level(level_info, t, text_excluding_folder, narrow().c_str());
      else
        transport_message_level(level_info, t, text_excluding_file, narrow().c_str(),
                                static_cast<long long>(recorded_size));
      return give_up(recorded_size);
    }
  }
  // From here on the item is restored or verified, or named with why it was not.
  job.reach(bundle::item_path_without_tag(t.path));
  restore_place place;
  const std::string& alternate = restore && !from_system_state ? params.alt_path : std::string();
  if (place_item(path, alternate, place) != place_ok) {
    transport_message_level(level_error, t, text_unsafe_path, narrow().c_str());
    job.restore_warning_seen = job.item_errors_seen = true;
    return give_up(recorded_size);
  }
  const std::string target = place.path.str();

  bundle::call_size_probe(t, "%s", target.c_str());
  job.count().filesize = recorded_size;
  if (info.acl_size > 0 && !acl_stream_read(t, place.path, restore && params.restore_acl != 0)) {
    transport_message_level(level_error, t, text_bad_item, narrow().c_str());
    job.item_errors_seen = true;
    return give_up(recorded_size);
  }

  char marker[marker_size] = {};
  const int marker_length = bundle::call_read_block(t, marker, int(marker_size));
  const bool compressed = std::memcmp(marker, bundle::body_compressed, marker_size) == 0;
  if (marker_length != int(marker_size) ||
      (!compressed && std::memcmp(marker, bundle::body_stored, marker_size) != 0)) {
    if (marker_length > int(marker_size)) set_back_damaged_block(t);
    // Every file's body begins with one of the two markers: anything else is damage.
    transport_message_level(level_error, t, text_bad_item, narrow().c_str());
    job.item_errors_seen = true;
    return give_up(recorded_size);
  }
  if ((restore || verify) && !is_folder && stamp_file_time(info.modified) == 0) {
    // Every file is stored with its modification time: a record without one was damaged, and
    // the file comes back with the restore's time. A verify judges the set the same.
    transport_message_level(level_warning, t, restore ? text_time_unrecorded : text_time_unrecorded_verify,
                            target.c_str());
    job.restore_warning_seen = true;
  }
  if ((restore || verify) && !is_folder)
    report_damaged_values(t, job, bad_values, false, verify, target, true);
  if (restore && (info.attributes & fs::attr_reparse_point) == 0) {
    restore_body(t, job, std::move(place), target, info, compressed, !from_system_state, may_defer,
                 buffer.data(), mark);
    return bundle_status_ok;
  }
  if (verify && job.compares != nullptr && (info.attributes & fs::attr_reparse_point) == 0) {
    verify_on_worker(t, job, place, recorded_size, compressed, buffer.data(), mark);
    return bundle_status_ok;
  }
  stored_body stored(t, compressed);
  if ((info.attributes & fs::attr_reparse_point) != 0) {
    std::string text;
    const bool whole =
        read_link_body(stored.reader(), recorded_size, text) && !stored.failed() && !mark.passed();
    if (!whole) {
      transport_message_level(level_error, t, text_bad_item, target.c_str());
      job.item_errors_seen = true;
      return give_up(recorded_size);
    }
    count_bytes(job, recorded_size);
    // A link may take the place of a file still being written: that file goes first.
    if (restore) settle_restores(&t, true);
    // The files compared before it are reported before it.
    if (verify) settle_verifies(&t, true);
    const bool skipped = (restore || verify) &&
                         settle_link(t, job, place, info, text, verify, !from_system_state);
    if (!skipped) bundle::transport_message(t, text_progress, target.c_str());
    bundle::call_item_closed(t);
    count_item(job, skipped ? recorded_size : 0, skipped);
    return bundle_status_ok;
  }

  // A verify compares the data with the disk; an import only reads it through.
  bool skipped = false;
  bool short_body = false;  // the set did not give the body whole, or as long as claimed
  file_write_context target_file;
  if (verify) target_file.open_for_verify(place);

  // The body is read to its end past a difference too, as on a worker: only then is it known
  // whether the stored copy, not the disk, is at fault.
  uint64_t delivered = 0;
  int differs = 0;  // the first failed compare's answer
  while (!job.stop_now()) {
    const size_t n = stored.reader().read(buffer.data(), body_chunk);
    if (n == 0) break;
    delivered += n;
    count_bytes(job, int64_t(n));
    if (!verify || differs != 0) continue;
    const int answer = target_file.compare(buffer.data(), n);
    if (answer < 0) differs = answer;
  }
  const bool damaged =
      !job.stop_now() && (stored.failed() || delivered != uint64_t(recorded_size) ||
                          (!compressed && mark.passed()));
  if (verify) {
    const bool missing = differs == file_write_context::not_open ||
                         (delivered == 0 && recorded_size == 0 &&
                          target_file.compare("", 0) == file_write_context::not_open);
    if (missing) {
      transport_message_level(level_error, t, text_verify_missing, target.c_str());
      job.verify_error_seen = skipped = true;
    } else if (damaged && body_unread(t)) {
      transport_message_level(level_error, t, text_verify_unread, target.c_str());
      job.item_errors_seen = skipped = short_body = true;
    } else if (damaged) {
      transport_message_level(level_error, t, text_bad_item, target.c_str());
      job.item_errors_seen = skipped = short_body = true;
    } else if (differs != 0 || target_file.check_end() != 0) {
      transport_message_level(level_error, t, text_verify_mismatch, target.c_str());
      job.verify_error_seen = skipped = true;
    }
  }
  if (!skipped) bundle::transport_message(t, text_progress, target.c_str());
  bundle::call_item_closed(t);
  // As report_verify counts a compare made on a worker.
  count_item(job, skipped && !short_body ? recorded_size : 0, skipped);
  return bundle_status_ok;
}

}  // namespace qr::engine
