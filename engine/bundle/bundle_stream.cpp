#include "engine/bundle/bundle_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "devices/device_codes.h"
#include "engine/bundle/index_escape.h"
#include "engine/bundle/transport_record.h"
#include "foundation/job_log.h"
#include "foundation/results.h"

namespace qr::bundle {
namespace {

constexpr char index_data_open[] = "<data>";
constexpr char index_data_close[] = "</data>";
constexpr size_t block_room = max_payload + 8;

}  // namespace

bundle_stream::bundle_stream(dev::backup_device& device, bool writing)
    : byte_stream(ring_buffer_size, ring_buffers),
      device_(device),
      writing_(writing),
      kept_payload_(writing ? nullptr : std::make_unique<uint8_t[]>(block_room)),
      cipher_(std::make_unique<blowfish>()),
      read_buffer_(std::make_unique<uint8_t[]>(block_room)),
      pad_buffer_(std::make_unique<uint8_t[]>(block_room)) {
  if (!writing && device.reads_stop_at_medium_end()) large_ = std::make_unique<large_reads>(device);
}

bundle_stream::~bundle_stream() = default;

void bundle_stream::set_key(std::string_view key) {
  key = key.substr(0, std::min(key.size(), max_key));
  keyed_ = !key.empty() && cipher_->set_key(key.data(), key.size()) == result_ok;
}

// --- Writing ---

bool bundle_stream::write_block(uint16_t tag, const void* payload, size_t size, block_kind kind) {
  if (write_failed_ || !writing_ || size > max_payload || (size > 0 && payload == nullptr))
    return false;
  block_header header{tag, uint16_t(size), 0, 0};
  const void* bytes = payload;
  if (kind == kind_data && keyed_) {
    // Enciphered in a copy of our own, so the caller's bytes stay as they were.
    header.enc = 1;
    const size_t padded = blowfish_padded_length(size);
    header.pad = uint16_t(padded - size);
    header.size = uint16_t(padded);
    if (size > 0) {
      std::memcpy(pad_buffer_.get(), payload, size);
      cipher_->encrypt(pad_buffer_.get(), pad_buffer_.get(), size);
    }
    bytes = pad_buffer_.get();
  }
  return put_block(header, bytes);
}

bool bundle_stream::put_block(const block_header& header, const void* bytes) {
  uint8_t raw[header_size];
  encode_header(header, raw);
  write(raw, sizeof raw);
  if (header.size > 0) write(bytes, header.size);
  bytes_written_ += int64_t(sizeof raw) + header.size;
  return !write_failed_;
}

bool bundle_stream::write_enciphered_block(const void* padded_bytes, size_t size) {
  if (write_failed_ || !writing_ || !keyed_ || size > max_payload || padded_bytes == nullptr)
    return false;
  const size_t padded = blowfish_padded_length(size);
  return put_block(block_header{tag_data, uint16_t(padded), 1, uint16_t(padded - size)}, padded_bytes);
}

void bundle_stream::write_volume_header(const volume_fields& fields) {
  uint8_t payload[volume_header_size];
  build_volume_header(fields, keyed_ ? cipher_.get() : nullptr, payload);
  write_block(tag_volume, payload, sizeof payload, kind_frame);
}

void bundle_stream::index_line(const char* line) {
  if (line == nullptr) return;
  if (feed_) feed_(line);
  write_text_block(tag_index, std::string_view(line, strnlen(line, max_index_line)));
}

void bundle_stream::begin_item(const std::string& name) {
  index_line(index_data_open);
  write_text_block(tag_item_begin, std::string_view(name).substr(0, max_index_line));
}

void bundle_stream::write_text_block(uint16_t tag, std::string_view text) {
  // A text that ends where it is cut is written from where it is, with its own terminator;
  // only a text cut short is copied to be terminated there.
  if (text.data()[text.size()] == '\0') {
    write_block(tag, text.data(), text.size() + 1, kind_plain);
    return;
  }
  const std::string bounded(text);
  write_block(tag, bounded.c_str(), bounded.size() + 1, kind_plain);
}

void bundle_stream::write_data(const void* data, size_t length) {
  const uint8_t* at = static_cast<const uint8_t*>(data);
  while (length > 0 && !write_failed_) {
    const size_t piece = std::min(length, size_t(max_payload));
    write_block(tag_data, at, piece, kind_data);
    at += piece;
    length -= piece;
  }
}

void bundle_stream::end_item() {
  write_block(tag_item_end, nullptr, 0, kind_data);
  index_line(index_data_close);
}

int bundle_stream::finish() {
  if (writing_) {
    write_block(tag_end, end_payload, end_payload_size, kind_frame);
    flush();
  }
  return write_failed_ ? result_failed : result_ok;
}

int bundle_stream::raw_write(const void* buffer, size_t length) {
  if (write_failed_) return result_failed;
  int done = 0;
  device_.write(dev::type_data, buffer, int(length), done);
  if (done == dev::done_cancelled) cancelled_ = true;
  if (done != int(length)) {
    write_failed_ = true;
    log_level_line(log_level_error, unistr(text_write_failed));
    if (on_refused_) on_refused_();
    return result_failed;
  }
  bytes_delivered_ += int64_t(length);
  return result_ok;
}

size_t bundle_stream::raw_write_limit() const {
  // The ring goes out in one write where the device takes any length: the same bytes, at the
  // same moments (a full ring), so each item's recorded offset is the same too.
  return writing_ && device_.takes_writes_of_any_length() ? buffer_size() * ring_nodes()
                                                          : buffer_size();
}

int64_t bundle_stream::bytes_delivered() const {
  const int64_t on_media = device_.data_on_media();
  return on_media >= 0 ? std::min(on_media, bytes_delivered_) : bytes_delivered_;
}

// --- Reading ---

size_t bundle_stream::raw_read(void* buffer, size_t length) {
  int done = 0;
  device_.read(dev::type_data, buffer, int(length), done);
  return done > 0 ? size_t(std::min(size_t(done), length)) : 0;
}

void bundle_stream::end_stream() {
  ended_ = true;
  if (large_) large_->stop_ahead();
  header_ = block_header{tag_end, 0, 0, 0};
}

bool bundle_stream::read_exact(void* buffer, size_t length) {
  if (length == 0) return true;
  uint8_t* to = static_cast<uint8_t*>(buffer);
  const size_t from_held = std::min(length, held_.size() - held_at_);
  if (from_held > 0) {
    std::memcpy(to, held_.data() + held_at_, from_held);
    held_at_ += from_held;
    if (held_at_ == held_.size()) {
      held_.clear();
      held_at_ = 0;
    }
  }
  const size_t wanted = length - from_held;
  const size_t got =
      wanted == 0 ? 0 : large_ ? large_->read(to + from_held, wanted) : read(to + from_held, wanted);
  read_offset_ += int64_t(from_held + got);
  return got == wanted;
}

bool bundle_stream::peek(size_t length) {
  const size_t have = held_.size() - held_at_;
  if (have >= length) return true;
  if (held_at_ > 0) {
    held_.erase(0, held_at_);
    held_at_ = 0;
  }
  const size_t wanted = length - have;
  held_.resize(length);
  uint8_t* to = reinterpret_cast<uint8_t*>(held_.data()) + have;
  const size_t got = large_ ? large_->read(to, wanted) : read(to, wanted);
  held_.resize(have + got);
  return got == wanted;
}

void bundle_stream::unread(const uint8_t* bytes, size_t length) {
  held_.insert(held_at_, reinterpret_cast<const char*>(bytes), length);
  read_offset_ -= int64_t(length);
}

void bundle_stream::note_index_line(std::string_view text) {
  const std::string_view path = index_line_path(text);
  if (path.empty()) return;
  // An item named before whose data never began was passed by: the set is damaged there.
  report_unbegun_item();
  unbegun_item_.assign(path);
}

void bundle_stream::report_unbegun_item() {
  if (unbegun_item_.empty()) return;
  report_damage(text_item_lost, unistr(index_unescape(unbegun_item_).c_str()));
  unbegun_item_.clear();
}

void bundle_stream::report_damage(const char* format, const unistr& first, const unistr& second) {
  if (holding_reports_)
    held_reports_.push_back({unistr(format), first, second});
  else
    log_level_format2(log_level_error, unistr(format), first, second);
}

bool bundle_stream::resynchronise(int64_t damage_at) {
  // The scan goes a byte at a time, taking nothing it looks at ahead: an index line it reads
  // names the item that follows it, and the bytes of any block may hold the next header.
  bool found = false;
  uint8_t raw[header_size];
  while (peek(header_size)) {
    std::memcpy(raw, held_.data() + held_at_, header_size);
    const block_header candidate = decode_header(raw);
    // The damaged header itself is passed over, when the scan starts before it.
    if (resync_candidate(candidate) && read_offset_ != damage_at) {
      read_exact(raw, header_size);
      header_ = candidate;
      found = scanned_ = true;
      break;
    }
    if (candidate.tag == tag_index && !header_damaged(candidate) &&
        peek(header_size + candidate.size)) {
      const char* text = held_.data() + held_at_ + header_size;
      if (text_block_whole(candidate, reinterpret_cast<const uint8_t*>(text))) note_index_line(text);
    }
    read_exact(raw, 1);
  }
  if (!found) {
    // Fewer bytes than a header are left: they are skipped too.
    read_offset_ += int64_t(held_.size() - held_at_);
    held_.clear();
    held_at_ = 0;
  }
  int64_t skipped = read_offset_ - damage_at - (found ? int64_t(header_size) : 0);
  if (skipped < 0) {
    // The item begins inside the data block before the damaged header: that block's size was
    // the damage, and what was skipped is what it took for its payload up to the item.
    skipped += damage_at - (suspect_at_ + int64_t(header_size));
    damage_at = suspect_at_;
  }
  suspect_at_ = -1;
  // Reading that began inside the set reads up to its first item as the set holds it.
  if (found && entering_) return true;
  report_damage(found ? text_damage_skipped : text_damage_to_end,
                unistr(std::to_string(damage_at).c_str()), unistr(std::to_string(skipped).c_str()));
  if (!found) {
    // The last item named is lost too: no data of it follows.
    report_unbegun_item();
    end_stream();
    // A block that ran past the end, with nothing after it: the set was cut inside it.
    if (claimed_past_end_) cut_short_ = true;
  }
  return found;
}

bool bundle_stream::set_back_damage(const uint8_t (&raw)[header_size], const uint8_t* payload,
                                    bool may_resynchronise) {
  // The damaged header may hide the start of the next good one: the scan looks again from its
  // second byte, through the payload it was taken to have.
  if (payload != nullptr) unread(payload, header_.size);
  unread(raw + 1, header_size - 1);
  damage_at_ = read_offset_ - 1;
  suspect_at_ = -1;
  ++damage_seen_;
  if (kept_at_ >= 0) {
    // The data block before may be the damaged one, its size grown over the blocks that
    // follow it: the scan starts inside its payload.
    unread(raw, 1);
    unread(kept_payload_.get(), kept_size_);
    suspect_at_ = kept_at_;
    kept_at_ = -1;
  }
  if (!may_resynchronise) {
    damage_pending_ = true;
    header_ = block_header{tag_item_end, 0, 0, 0};
    return false;
  }
  return resynchronise(damage_at_);
}

bool bundle_stream::breaks_item_off(uint16_t tag) {
  return tag == tag_index || tag == tag_item_begin || tag == tag_volume || tag == tag_end;
}

int bundle_stream::break_item_off(const uint8_t (&raw)[header_size]) {
  unread(raw, header_size);
  in_item_ = false;
  broken_off_ = true;
  kept_at_ = -1;
  ++damage_seen_;
  report_damage(text_item_end_missing, unistr(std::to_string(read_offset_).c_str()),
                unistr(item_path_.c_str()));
  header_ = block_header{tag_item_end, 0, 0, 0};
  current_data_ = nullptr;
  return 0;
}

bool bundle_stream::set_back_block() {
  if (ended_ || damage_pending_ || header_.enc != 0 || current_data_ == nullptr) return false;
  // The block set back is the one kept, if any: its bytes go back once.
  kept_at_ = -1;
  uint8_t raw[header_size];
  encode_header(header_, raw);
  return !set_back_damage(raw, current_data_, false);
}

void bundle_stream::keep_data_payload(uint8_t* payload, bool deciphered_here) {
  kept_at_ = read_offset_ - int64_t(header_size + header_.size);
  kept_size_ = header_.size;
  // A payload in the stream's own buffer changes places with the kept one. One in the
  // caller's buffer (a restore's or a verify's body), or to be deciphered where it lies, is
  // copied only when the block after it is not whole, the one case in which a scan starts
  // inside it: copying every block would cost the job thread a second pass over the data.
  if (payload == read_buffer_.get() && !deciphered_here)
    read_buffer_.swap(kept_payload_);
  else if (next_block_whole())
    kept_at_ = -1;
  else
    std::memcpy(kept_payload_.get(), payload, header_.size);
}

bool bundle_stream::next_block_whole() {
  // The same tests read_block makes of the block, on the same bytes, held for it.
  if (!peek(header_size)) return false;
  uint8_t raw[header_size];
  std::memcpy(raw, held_.data() + held_at_, header_size);
  const block_header next = decode_header(raw);
  if (block_damaged(next)) return false;
  if (next.tag != tag_index && next.tag != tag_item_begin) return true;
  if (!peek(header_size + next.size)) return false;
  const char* text = held_.data() + held_at_ + header_size;
  return text_block_whole(next, reinterpret_cast<const uint8_t*>(text));
}

void bundle_stream::start_at(int64_t offset) {
  read_offset_ = offset;
  entering_ = offset > 0;
}

int bundle_stream::read_block(void* buffer, size_t length, bool may_resynchronise, bool decipher) {
  if (ended_ || (broken_off_ && !may_resynchronise)) return 0;
  bool have_header = false;  // header_ was found by a scan; its payload comes next
  if (damage_pending_) {
    // The item being read ended at the damage; only the next item search reads on.
    if (!may_resynchronise) return 0;
    damage_pending_ = false;
    if (!resynchronise(damage_at_)) return 0;
    have_header = true;
  }
  uint8_t raw[header_size];
  for (;;) {
    if (!have_header) {
      if (!read_exact(raw, sizeof raw)) {
        // Every set closes with its end block: one that stops before it was cut short (a
        // killed backup, a truncated file), and what it held is not the whole set.
        report_damage(text_set_cut_short);
        report_unbegun_item();
        cut_short_ = true;
        end_stream();
        return 0;
      }
      header_ = decode_header(raw);
      if (block_damaged(header_)) {
        if (!set_back_damage(raw, nullptr, may_resynchronise)) return 0;
        have_header = true;
        continue;
      }
      if (!may_resynchronise && in_item_ && breaks_item_off(header_.tag))
        return break_item_off(raw);
    }
    if (have_header) encode_header(header_, raw);
    have_header = false;
    // Enciphered payloads are deciphered in our own buffer, which holds a whole padded block.
    const bool direct = buffer != nullptr && header_.size <= length && (header_.enc == 0 || !decipher);
    uint8_t* target = direct ? static_cast<uint8_t*>(buffer) : read_buffer_.get();
    const int64_t payload_at = read_offset_;
    if (!read_exact(target, header_.size)) {
      // A block that claims more than the set holds after it, where a block could still
      // follow, is damaged: the read goes on at the next block it recognises. A set cut
      // inside a block's payload is cut short too, when nothing is recognised after it. A
      // device that could not read on says nothing of what the set holds.
      const size_t got = size_t(read_offset_ - payload_at);
      if (got >= header_size && !device_.failed()) {
        unread(target, got);
        claimed_past_end_ = true;
        if (!set_back_damage(raw, nullptr, may_resynchronise)) return 0;
        have_header = true;
        continue;
      }
      report_damage(text_read_failed);
      report_unbegun_item();
      cut_short_ = true;
      end_stream();
      return 0;
    }
    // A text block's size is checked by its text: a size damaged but still within the
    // format's would otherwise take the blocks after it (whole items) for its payload.
    if ((header_.tag == tag_index || header_.tag == tag_item_begin) &&
        !text_block_whole(header_, target)) {
      if (!set_back_damage(raw, target, may_resynchronise)) return 0;
      have_header = true;
      continue;
    }
    if (header_.tag == tag_data)
      keep_data_payload(target, header_.enc != 0 && keyed_ && decipher);
    else
      kept_at_ = -1;
    if (header_.enc != 0) {
      saw_enciphered_ = true;
      if (keyed_ && decipher) cipher_->decrypt(target, target, header_.size);
    }
    current_data_ = target;
    const int net = header_.tag == tag_data ? header_.size - header_.pad : 0;
    if (!direct && buffer != nullptr && length > 0)
      std::memcpy(buffer, target, std::min(length, size_t(header_.size)));
    if (header_.tag == tag_end) ended_ = true;
    if (header_.tag == tag_item_end) in_item_ = false;
    return net;
  }
}

int bundle_stream::next_item(unistr& name, bool import) {
  if (find_item(import) != 0) return 1;
  name.assign(std::string(block_text()).c_str());
  return 0;
}

int bundle_stream::next_item(std::string& name, bool import) {
  if (find_item(import) != 0) return 1;
  const std::string_view text = block_text();
  // Plain ASCII reads the same either way; anything else is taken as the wide name would give
  // it back (a malformed sequence comes out as that reading makes it).
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    name.assign(text);
  else
    name = unistr(std::string(text).c_str()).str();
  return 0;
}

std::string_view bundle_stream::block_text() const {
  const char* text = reinterpret_cast<const char*>(current_data_);
  return std::string_view(text, strnlen(text, header_.size));
}

bool bundle_stream::admitted() {
  if (!admits_ || admission_ == admission::granted) return true;
  if (admission_ == admission::undecided)
    admission_ = admits_(source_key_) ? admission::granted : admission::refused;
  if (admission_ == admission::granted) return true;
  end_stream();
  return false;
}

int bundle_stream::find_item(bool import) {
  in_item_ = broken_off_ = false;
  if (ended_) return 1;
  for (;;) {
    read_block(nullptr, 0, true);
    if (ended_) return 1;
    if ((header_.tag == tag_item_begin || header_.tag == tag_index) && !admitted()) return 1;
    if (header_.tag == tag_item_begin) {
      entering_ = false;
      // A scan may have stopped at a later item than the one last named, passing over the
      // named one's item begin; only then is the name compared.
      const std::string name(block_text());
      const bool named_other = !unbegun_item_.empty() &&
                               index_unescape(unbegun_item_) != item_path_without_tag(name.c_str());
      if (scanned_ && named_other) {
        report_unbegun_item();
      } else if (import && named_other) {
        // An import records what the line says: a line naming another path than its item's
        // is damaged, and what the catalogue holds of that item is not to be trusted.
        log_level_format1(log_level_error, unistr(text_index_line_damaged),
                          unistr(std::string(item_path_without_tag(name.c_str())).c_str()));
      }
      unbegun_item_.clear();
      scanned_ = false;
      in_item_ = true;
      item_path_ = item_path_without_tag(name.c_str());
      return 0;
    }
    if (header_.tag == tag_index) {
      note_index_line(block_text());
      if (import && feed_) feed_(std::string(block_text()).c_str());
    } else if (header_.tag == tag_volume && header_.size > end_payload_size) {
      source_windir_ = volume_field(current_data_, header_.size, volume_field_windir);
      if (!source_key_)
        source_key_ = volume_field(current_data_, header_.size, volume_field_id).substr(0, 8);
      if (!admitted()) return 1;
      // Without the set's key every item would be refused in turn: the set is refused once.
      const key_check_verdict verdict =
          keyed_ ? judge_key_check(current_data_, header_.size, *cipher_)
          : volume_enciphered(current_data_, header_.size) ? key_check_verdict::other_key
                                                           : key_check_verdict::opens;
      key_check_damaged_ = key_check_damaged_ || verdict == key_check_verdict::damaged ||
                           verdict == key_check_verdict::unreadable;
      if (verdict == key_check_verdict::damaged)
        log_level_line(log_level_error, unistr(text_key_check_damaged));
      if (verdict == key_check_verdict::other_key || verdict == key_check_verdict::unreadable) {
        // The wrong key's text is also a message box's, which takes no line end.
        log_level_line(log_level_error,
                       verdict == key_check_verdict::unreadable ? unistr(text_key_check_unreadable)
                       : keyed_ ? unistr(unistr(text_invalid_key), unistr("\n"))
                                : unistr(text_key_missing));
        key_rejected_ = true;
        end_stream();
        return 1;
      }
    }
  }
}

}  // namespace qr::bundle
