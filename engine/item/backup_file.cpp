// Storing one file as an item of the bundle stream.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/properties_record.h"
#include "engine/bundle/stream_callbacks.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/item/acl_slots.h"
#include "engine/item/acl_stream.h"
#include "engine/item/body_read_ahead.h"
#include "engine/item/file_filters.h"
#include "engine/item/file_index_text.h"
#include "engine/item/file_items.h"
#include "engine/item/file_read_context.h"
#include "engine/item/item_job.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"
#include "engine/item/own_file_changes.h"
#include "engine/item/link_item.h"
#include "engine/item/transport_stream.h"
#include "engine/item/worker_streams.h"
#include "foundation/results.h"
#include "foundation/cmprlist.h"
#include "foundation/dir_scan.h"
#include "foundation/file_stamp.h"
#include "foundation/gzip_stream.h"
#include "foundation/path_names.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/path_mapping.h"
#include "platform/winbackup/system_file_protection.h"

namespace qr::engine {

namespace {

using bundle::BUNDLE_TRANSPORT_S;
using bundle::transport_message_level;

inline constexpr int no_icon = -1;

int catalogue_file_type(const char* bundle_name) {
  if (std::strncmp(bundle_name, system_state_prefix, std::strlen(system_state_prefix)) == 0)
    return file_type_system_state;
  if (std::strcmp(bundle_name, table_file_bundle) == 0) return file_type_table_file;
  return file_type_plain;
}

bool find_file(item_job& job, const unistr& path, file_info& info) {
  if (job.find_scan_item && job.find_scan_item(path, info)) return true;
  dir_scan scan;
  if (scan.first(path) != result_ok) return false;
  info = scan.info();
  return true;
}

// Whether a path cannot be opened as it is too long: a name in it beyond what the host takes,
// or the whole host path beyond the host's limit.
bool path_too_long(const unistr& path) {
  std::string host;
  const fs::result mapped = fs::to_host_path(path.view(), host);
  return mapped == fs::filename_too_long || (mapped == fs::ok && host.size() >= PATH_MAX);
}

// The ACL slot of one backup, freed however the backup ends.
struct read_slot {
  int slot = -1;
  ~read_slot() { acl_close(slot); }
};

// Writes the body through the gzip framing or as it is; false when the item's data could not
// all be read from the file.
struct body_result {
  bool read_failed = false;
  bool stopped = false;
};

body_result write_body(BUNDLE_TRANSPORT_S& t, item_job& job, file_read_context& reader,
                       bool compressed, const unistr& path, const char* bundle_name) {
  body_result result;
  transport_stream out(t);
  gzip_stream& gz = thread_body_streams().gz;
  byte_stream* sink = &out;
  if (compressed) {
    gz.open(&out, "w");
    sink = &gz;
  }
  while (reader.count() > 0) {
    job.honour_pause();
    if (job.stop_now()) {
      if (!job.halted()) transport_message_level(level_info, t, text_stopped_in_file);
      result.stopped = true;
      break;
    }
    sink->write(reader.chunk(), reader.count());
    if (!reader.failed()) count_bytes(job, int64_t(reader.count()));
    reader.next();
    if (reader.failed_now())
      transport_message_level(level_error, t, text_read_bytes_error, path.ansi(), bundle_name);
  }
  if (compressed) gz.close();
  out.flush();
  result.read_failed = reader.failed();
  return result;
}

// Writes a body a worker prepared: the same bytes, counted and reported as they go out. Its
// pieces are whole data blocks but for the last, so each goes out in the very blocks a
// transport stream would cut, without being copied into one (a copy and a buffer for every
// small file).
body_result write_prepared_body(BUNDLE_TRANSPORT_S& t, item_job& job, prepared_body& body,
                                const unistr& path, const char* bundle_name) {
  body_result result;
  prepared_body::piece piece;
  while (body.next(piece)) {
    job.honour_pause();
    if (!result.stopped && job.stop_now()) {
      // The worker ends the member where it is; what it made so far still goes out whole.
      if (!job.halted()) transport_message_level(level_info, t, text_stopped_in_file);
      result.stopped = true;
      body.stop();
    }
    if (piece.blocks.empty()) {
      for (size_t at = 0; at < piece.bytes.size(); at += transport_stream::piece) {
        const size_t size = std::min(transport_stream::piece, piece.bytes.size() - at);
        bundle::call_write_data(t, piece.bytes.data() + at, int(size));
      }
    } else {
      bundle::bundle_stream& stream = *bundle::job_stream();
      const uint8_t* at = piece.bytes.data();
      for (const uint16_t size : piece.blocks) {
        stream.write_enciphered_block(at, size);
        at += blowfish_padded_length(size);
      }
    }
    count_bytes(job, int64_t(piece.counted));
    if (piece.failed_now)
      transport_message_level(level_error, t, text_read_bytes_error, path.ansi(), bundle_name);
  }
  result.read_failed = body.read_failed();
  return result;
}

// The claim on a prepared body, given up however the item ends.
struct body_claim {
  std::shared_ptr<prepared_body> body;
  ~body_claim() { drop(); }
  void drop() {
    if (body) body->abandon();
    body.reset();
  }
};

// A body enciphered ahead goes straight to the job's stream, so it must be the stream this
// transport writes to, keyed with the cipher the body was enciphered with.
bool writable_here(const BUNDLE_TRANSPORT_S& t, const prepared_body& body) {
  if (body.cipher() == nullptr) return true;
  const bundle::bundle_stream* stream = bundle::job_stream();
  return stream != nullptr && stream->keyed() && &stream->cipher() == body.cipher() &&
         bundle::writes_to_job_stream(t);
}

}  // namespace

BUNDLE_STATUS backup_file(BUNDLE_TRANSPORT_S* transport, const char* bundle_name,
                          bool unfiltered) {
  BUNDLE_TRANSPORT_S& t = *transport;
  item_job& job = current_item_job();
  const job_params& params = *job.params;
  job.honour_pause();
  if (job.stop_requested()) {
    if (!job.halted()) transport_message_level(level_info, t, text_backup_stopped, bundle_name);
    return bundle_status_ok;
  }
  const std::string narrow_path = bundle::item_path_without_tag(t.path);
  const unistr path(narrow_path.c_str());

  file_info info;
  const bool found = find_file(job, path, info);
  bundle::call_size_probe(t, "%s", narrow_path.c_str());
  if (!found) {
    // A file whose path is too long to open may well be there: it is left out, an error.
    if (path_too_long(path)) {
      transport_message_level(level_error, t, text_path_too_long, narrow_path.c_str(), bundle_name);
      job.item_errors_seen = true;
    } else {
      transport_message_level(level_warning, t, text_file_not_found, narrow_path.c_str(), bundle_name);
    }
    count_item(job, 0, true);
    return bundle_status_ok;
  }
  int64_t recorded_size = int64_t(info.size.low64());
  const bool is_folder = (info.attributes & fs::attr_directory) != 0;
  const bool is_link = (info.attributes & fs::attr_reparse_point) != 0;

  if (!unfiltered && params.dr_bck == 0 && file_excluded(params, path, info.attributes)) {
    if (is_folder)
      transport_message_level(level_info, t, text_excluding_folder, narrow_path.c_str());
    else
      transport_message_level(level_info, t, text_excluding_file, narrow_path.c_str(),
                              static_cast<long long>(recorded_size));
    count_item(job, recorded_size, true);
    return bundle_status_ok;
  }
  if (is_folder && !is_link) {
    const std::u16string_view name = info.name_view();
    if (name != u"." && name != u"..")
      bundle::call_nested_backup(t, (std::string(folder_scheme) + narrow_path).c_str());
    return bundle_status_ok;
  }
  // A named pipe, socket or device node has no content of its own to store: reading a pipe
  // would wait for a writer, a device would give what the hardware gives. It is left out,
  // and said so.
  if (!is_link && (info.attributes & fs::attr_device) != 0) {
    transport_message_level(level_warning, t, text_special_file, narrow_path.c_str());
    count_item(job, 0, true);
    return bundle_status_ok;
  }
  // A symbolic link is stored as its target text and never followed: what it points at may
  // be nothing the job's user should read, and a cycle of links must not make a loop.
  std::string link_text;
  if (is_link) {
    if (!read_link_text(path, link_text)) {
      transport_message_level(level_warning, t, text_cannot_read, narrow_path.c_str());
      job.item_errors_seen = true;
      count_item(job, recorded_size, true);
      return bundle_status_ok;
    }
    recorded_size = int64_t(link_text.size());
    info.size = bigint(uint64_t(recorded_size));
    info.compressed_size = info.size;
  }
  if (!is_link && params.virus_scan && job.av_check_file && job.av_check_file(path) == 1) {
    transport_message_level(level_warning, t, text_backup_infected, narrow_path.c_str(), bundle_name);
    if (params.skip_infected) {
      count_item(job, recorded_size, true);
      return bundle_status_ok;
    }
  }

  // A body read ahead by a worker is used when it could be read; otherwise the file is read
  // here, which also reports why it cannot be.
  body_claim claim;
  if (!is_link && job.read_ahead != nullptr) {
    claim.body = job.read_ahead->take(path, uint64_t(recorded_size));
    if (claim.body && !(claim.body->wait_ready() && writable_here(t, *claim.body))) claim.drop();
  }
  prepared_body* prepared = claim.body.get();

  read_slot acl;
  if (params.bkp_acl != 0 && !is_link) {
    acl.slot = acl_open(path, acl_mode_read);
    std::vector<uint8_t> descriptor;
    if (prepared != nullptr && prepared->take_security(descriptor))
      acl_preload(acl.slot, std::move(descriptor));
    info.acl_size = acl_load(acl.slot);
  }
  unistr properties;
  bundle::properties_write(info, properties);

  // The file is opened where its listing found it (by its name below that folder), else by
  // its path.
  const scanned_file* found_by_scan = job.scanned_item ? job.scanned_item(path) : nullptr;
  file_read_context reader;
  if (!is_link && prepared == nullptr &&
      reader.open(path, uint64_t(recorded_size), found_by_scan) != result_ok) {
    transport_message_level(level_warning, t, text_cannot_open, narrow_path.c_str());
    job.item_errors_seen = true;  // left out: the job does not end "Completed"
    count_item(job, recorded_size, true);
    return bundle_status_ok;
  }
  if (!is_link && prepared == nullptr) reader.next();
  if (reader.failed()) {
    transport_message_level(level_warning, t, text_cannot_read, narrow_path.c_str());
    job.item_errors_seen = true;
    count_item(job, recorded_size, true);
    return bundle_status_ok;
  }

  const int64_t offset = bundle::call_data_offset(t);
  const int sequence = bundle::call_sequence(t);
  const int64_t modified = stamp_seconds(info.modified);
  const int file_type = catalogue_file_type(bundle_name);
  const std::string name = unistr(info.name_view()).str();

  const std::string line =
      file_index_line(name, narrow_path,
                      {.fsize = recorded_size, .ftime = uint32_t(modified), .fattr = int(info.attributes),
                       .doffset = uint32_t(offset), .icon = no_icon, .seq = sequence, .filetype = file_type});
  bundle::call_index_line(t, line.c_str(), name.c_str());
  bundle::call_index_line(t, index_file_end, "");

  bundle::call_begin_item(t);
  const std::vector<uint8_t> path_block = utf16le_block(path);
  const std::vector<uint8_t> properties_block = utf16le_block(properties);
  bundle::call_write_data(t, path_block.data(), int(path_block.size()));
  bundle::call_write_data(t, properties_block.data(), int(properties_block.size()));
  if (info.acl_size != 0) acl_stream_write(t, acl.slot);

  const bool compressed =
      !is_link && (prepared != nullptr
                       ? prepared->compressed()
                       : body_compresses(params.compress_files, uint64_t(recorded_size),
                                         unistr(info.name_view()), reader.chunk(), reader.count()));
  const char* marker = compressed ? bundle::body_compressed : bundle::body_stored;
  bundle::call_write_data(t, marker, int(std::strlen(marker) + 1));

  body_result body;
  bool changed = false;  // the file changed while it was read
  // A link keeps its times and has no archive bit of its own to clear.
  const bool own_times = !is_link && !winbackup::is_file_protected(expand_path(path).view());
  file_handle::status kept;  // the file after the backup's last own change to it
  if (is_link) {
    transport_stream out(t);
    out.write(link_text.data(), link_text.size());
    out.flush();
    count_bytes(job, recorded_size);
  } else if (prepared != nullptr) {
    body = write_prepared_body(t, job, *prepared, path, bundle_name);
    changed = prepared->changed_while_read(info);
    kept = prepared->kept_status();
    // A worker that read the body put the access time back, unless it knew of another one.
    if (own_times && !prepared->access_put_back(info.accessed))
      kept = put_back_access_time(path, info.accessed, info.attributes);
  } else {
    body = write_body(t, job, reader, compressed, path, bundle_name);
    const file_handle::status finished = reader.current_status();
    changed = changed_while_read(reader.opened_status(), finished, info);
    // Reading moved the access time: put it back, and only it, so that a file changed while
    // it was read keeps the write time of its change.
    kept = own_times ? reader.put_back_access_time(finished, info.accessed, info.attributes)
                     : finished;
    reader.close();
  }
  bundle::transport_message(t, text_progress, narrow_path.c_str());
  bundle::call_end_item(t);

  if (job.add_file_record) {
    catalog_file_row row;
    row.name = name;
    row.path = narrow_path;
    row.size_and_time = size_and_time_text(recorded_size, uint32_t(modified));
    row.record_id = job.catalog_record_id;
    row.sequence = uint32_t(sequence);
    row.offset = uint32_t(offset);
    row.attributes = info.attributes;
    row.icon = no_icon;
    row.file_type = file_type;
    job.add_file_record(row);
  }

  if (body.read_failed) {
    transport_message_level(level_error, t, text_item_failed, bundle_name, narrow_path.c_str());
    job.item_errors_seen = true;
  }
  if (!body.stopped && changed)
    transport_message_level(level_warning, t, text_changed_while_read, narrow_path.c_str());
  if (own_times) {
    // A file that changed as it was read keeps, or gets back, what makes the next backup of
    // changed files take it: what the set holds of it may be torn. Its size and write time
    // may be the old ones, so its bit is set, not only left.
    if (changed && !body.stopped)
      set_file_attributes(path, (info.attributes & ~uint32_t(fs::attr_normal)) |
                                    uint32_t(fs::attr_archive));
    else if ((params.backup_type == 0 || params.backup_type == 1) && !body.read_failed &&
             !body.stopped)
      job.archive_bits.add(path, info, kept, found_by_scan);
  }
  count_item(job, 0, false);
  return bundle_status_ok;
}

}  // namespace qr::engine
