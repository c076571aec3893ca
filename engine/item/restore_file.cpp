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
#include "engine/item/restore_place.h"
#include "engine/item/transport_stream.h"
#include "engine/item/verify_ahead.h"
#include "foundation/results.h"
#include "foundation/gzip_stream.h"
#include "foundation/unc_files.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_time.h"

namespace qr::engine {

namespace {

using bundle::BUNDLE_TRANSPORT_S;
using bundle::transport_message_level;

inline constexpr size_t block_buffer_size = bundle::max_payload;
// The body is taken in the gzip stream's own buffer size, so inflate fills it in one go.
inline constexpr size_t body_chunk = std::max(block_buffer_size, gzip_stream::buffer_bytes);
inline constexpr size_t marker_size = 3;

// The collected descriptor of an item is freed however the item ends.
struct collected_acl {
  ~collected_acl() { acl_stream_drop(); }
};

// The item's buffer, handed on to the thread's next item: a fresh one per item costs the
// allocator a trim and page faults for each of many small files. An item read within another
// takes a buffer of its own.
class body_buffer {
 public:
  body_buffer() : bytes_(std::move(spare_)) {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(body_chunk);
  }
  ~body_buffer() { spare_ = std::move(bytes_); }
  body_buffer(const body_buffer&) = delete;
  body_buffer& operator=(const body_buffer&) = delete;
  uint8_t* data() const { return bytes_.get(); }

 private:
  static thread_local std::unique_ptr<uint8_t[]> spare_;
  std::unique_ptr<uint8_t[]> bytes_;
};

thread_local std::unique_ptr<uint8_t[]> body_buffer::spare_;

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
  const fs::result made = create_link(place, text);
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

// Reports a compare run by the verify pool as restore_file reports its own.
void report_verify(BUNDLE_TRANSPORT_S& t, item_job& job, pending_verify& compared) {
  const std::string target = compared.place().path.str();
  const pending_verify::outcome found = compared.result();
  const bool skipped = found != pending_verify::outcome::same;
  if (skipped) {
    transport_message_level(level_error, t,
                            found == pending_verify::outcome::missing ? text_verify_missing
                                                                      : text_verify_mismatch,
                            target.c_str());
    job.verify_error_seen = true;
  } else {
    bundle::transport_message(t, text_progress, target.c_str());
  }
  count_item(job, skipped ? int64_t(compared.recorded_size()) : 0, skipped);
}

}  // namespace

void settle_verifies(BUNDLE_TRANSPORT_S* transport, bool all) {
  item_job& job = current_item_job();
  if (job.compares != nullptr)
    job.compares->settle(all, [&](pending_verify& p) { report_verify(*transport, job, p); });
}

BUNDLE_STATUS restore_file(BUNDLE_TRANSPORT_S* transport, const char* bundle_name) {
  BUNDLE_TRANSPORT_S& t = *transport;
  item_job& job = current_item_job();
  const job_params& params = *job.params;
  const bool verify = t.op == bundle::op_verify;
  const bool restore = t.op == bundle::op_restore;
  const bool from_system_state =
      strncasecmp(bundle_name, system_state_prefix, std::strlen(system_state_prefix)) == 0;
  collected_acl acl_guard;

  bundle::call_item_opened(t);
  body_buffer buffer;
  const int path_length = bundle::call_read_block(t, buffer.data(), int(block_buffer_size));
  const std::string stored_path = text_of_utf16le(buffer.data(), size_t(std::max(path_length, 0))).str();
  const std::string narrow_path = bundle::item_path_without_tag(stored_path.c_str());
  const unistr path(narrow_path.c_str());

  auto give_up = [&](int64_t size) {
    bundle::call_item_closed(t);
    count_item(job, size, true);
    return bundle_status_ok;
  };
  if (unreadable_without_key()) {
    transport_message_level(level_error, t, text_no_key, narrow_path.c_str());
    job.key_failure_seen = job.item_errors_seen = true;
    return give_up(0);
  }

  const int properties_length = bundle::call_read_block(t, buffer.data(), int(block_buffer_size));
  const unistr properties = text_of_utf16le(buffer.data(), size_t(std::max(properties_length, 0)));
  file_info info;
  if (path.empty() || properties.empty() || bundle::properties_read(properties, info) != result_ok) {
    transport_message_level(level_error, t, text_bad_item, narrow_path.c_str());
    job.item_errors_seen = true;
    return give_up(0);
  }
  const int64_t recorded_size = int64_t(info.size.low64());
  const bool is_folder = (info.attributes & fs::attr_directory) != 0;

  if (restore) {
    const int selected = selection_test(params, path, is_folder);
    if (selected < selection_selected && !restore_selection_hit(params, t.tag)) {
      if (selected == selection_not_selected) return bundle_status_ok;
      if (is_folder)
        transport_message_level(level_info, t, text_excluding_folder, narrow_path.c_str());
      else
        transport_message_level(level_info, t, text_excluding_file, narrow_path.c_str(),
                                static_cast<long long>(recorded_size));
      return give_up(recorded_size);
    }
  }
  restore_place place;
  const std::string& alternate = restore && !from_system_state ? params.alt_path : std::string();
  if (place_item(path, alternate, place) != place_ok) {
    transport_message_level(level_error, t, text_unsafe_path, narrow_path.c_str());
    job.restore_warning_seen = job.item_errors_seen = true;
    return give_up(recorded_size);
  }
  const std::string target = place.path.str();

  bundle::call_size_probe(t, "%s", target.c_str());
  job.count().filesize = recorded_size;
  if (info.acl_size > 0 && !acl_stream_read(t, place.path, restore && params.restore_acl != 0)) {
    transport_message_level(level_error, t, text_bad_item, narrow_path.c_str());
    job.item_errors_seen = true;
    return give_up(recorded_size);
  }

  char marker[marker_size] = {};
  bundle::call_read_block(t, marker, int(marker_size));
  const bool compressed = std::memcmp(marker, bundle::body_compressed, marker_size) == 0;
  if (!compressed && std::memcmp(marker, bundle::body_stored, marker_size) != 0)
    return give_up(recorded_size);
  transport_stream body(t);
  gzip_stream gz;
  byte_stream* reader = &body;
  if (compressed) {
    gz.open(&body, "r");
    reader = &gz;
  }

  if ((info.attributes & fs::attr_reparse_point) != 0) {
    std::string text;
    const bool whole = read_link_body(*reader, recorded_size, text) && !(compressed && gz.failed());
    if (compressed) gz.close();
    if (!whole) {
      transport_message_level(level_error, t, text_bad_item, target.c_str());
      job.item_errors_seen = true;
      return give_up(recorded_size);
    }
    count_bytes(job, recorded_size);
    const bool skipped = (restore || verify) &&
                         settle_link(t, job, place, info, text, verify, !from_system_state);
    if (!skipped) bundle::transport_message(t, text_progress, target.c_str());
    bundle::call_item_closed(t);
    count_item(job, skipped ? recorded_size : 0, skipped);
    return bundle_status_ok;
  }

  bool skipped = false;
  file_write_context target_file;
  std::shared_ptr<pending_verify> compare;  // the pool's compare of this file
  if (restore) {
    skipped = !from_system_state && kept_by_exist_rule(t, job, place, info, target.c_str());
    if (!skipped) {
      const fs::result opened = target_file.open_for_restore(&info, place, job.restore_folders);
      if (opened != fs::ok) {
        if (opened == fs::cant_resolve_filename)
          transport_message_level(level_error, t, text_unsafe_path, target.c_str());
        else
          transport_message_level(level_error, t, text_write_error, int(opened), target.c_str());
        job.restore_warning_seen = true;
        skipped = true;
      }
    }
  } else if (verify && job.compares != nullptr) {
    compare = job.compares->start(place, uint64_t(recorded_size), [&](pending_verify& p) {
      report_verify(t, job, p);
    });
  } else if (verify) {
    target_file.open_for_verify(place);
  }

  bool failed = false;
  uint64_t delivered = 0;
  while (!skipped && !job.stop_now()) {
    const size_t n = reader->read(buffer.data(), body_chunk);
    if (n == 0) break;
    delivered += n;
    count_bytes(job, int64_t(n));
    if (compare) {
      compare->add(buffer.data(), n);
    } else if (verify) {
      const int answer = target_file.compare(buffer.data(), n);
      if (answer < 0) {
        transport_message_level(level_error, t,
                                answer == file_write_context::not_open ? text_verify_missing
                                                                       : text_verify_mismatch,
                                target.c_str());
        job.verify_error_seen = true;
        skipped = true;
      }
    } else if (restore) {
      const int answer = target_file.write(buffer.data(), n);
      if (answer <= 0) {
        transport_message_level(level_error, t, text_write_error, answer, target.c_str());
        job.restore_warning_seen = true;
        failed = true;
        break;
      }
    }
  }
  const bool damaged =
      !job.stop_now() && ((compressed && gz.failed()) || delivered != uint64_t(recorded_size));
  if (compare) {
    // The pool reports the outcome and counts the item once the compare is done.
    compare->end(damaged);
    if (compressed) gz.close();
    bundle::call_item_closed(t);
    return bundle_status_ok;
  }
  if (verify && !skipped) {
    if (delivered == 0 && recorded_size == 0 && target_file.compare("", 0) == file_write_context::not_open) {
      transport_message_level(level_error, t, text_verify_missing, target.c_str());
      job.verify_error_seen = skipped = true;
    } else if (damaged || target_file.check_end() != 0) {
      transport_message_level(level_error, t, text_verify_mismatch, target.c_str());
      job.verify_error_seen = skipped = true;
    }
  }
  // A stop in the middle of the file leaves the target as it was: the partial copy goes.
  if (restore && !skipped && job.stop_now() && delivered != uint64_t(recorded_size)) {
    target_file.abandon();
    target_file.finish();
    skipped = true;
  }
  if (restore && !skipped) {
    if (damaged && !failed) {
      transport_message_level(level_error, t, text_bad_item, target.c_str());
      failed = true;
    }
    if (failed) target_file.abandon();
    const fs::result finished = target_file.finish();
    if (failed || finished != fs::ok) {
      if (!failed) transport_message_level(level_error, t, text_write_error, int(finished), target.c_str());
      transport_message_level(level_error, t, text_partial_removed, target.c_str());
      job.restore_warning_seen = job.item_errors_seen = true;
      skipped = true;
    } else {
      if (info.acl_size > 0) acl_stream_finish(target_file.target_fd());
      target_file.close();
      if (params.virus_scan && job.av_check_file && job.av_check_file(place.path) == 1) {
        transport_message_level(level_warning, t, text_restore_infected, target.c_str());
        job.restore_warning_seen = true;
        skipped = true;
        if (params.skip_infected) unc_remove(place.path);
      }
    }
  }
  if (compressed) gz.close();
  if (!skipped) bundle::transport_message(t, text_progress, target.c_str());
  bundle::call_item_closed(t);
  count_item(job, skipped ? recorded_size : 0, skipped);
  return bundle_status_ok;
}

}  // namespace qr::engine
