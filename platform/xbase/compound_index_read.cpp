// Lookups in the compound index: seeks and steps in tag order, with the checks, retries and
// repairs that readers without the lock need.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/sort_key.h"
#include "platform/xbase/table.h"

namespace qr::xbase {
namespace {

// The first place in a sorted copy whose entry is not before (key, recno).
size_t copy_lower_bound(const sorted_entries& e, size_t len, std::string_view key, uint32_t recno) {
  auto before = [&](uint32_t i) {
    const int c = std::memcmp(&e.keys[size_t(i) * len], key.data(), len);
    return c != 0 ? c < 0 : e.recnos[i] < recno;
  };
  size_t lo = 0, hi = e.order.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (before(e.order[mid]))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int copy_entry(const sorted_entries& e, size_t len, size_t at, std::string& key, uint32_t& recno) {
  const uint32_t i = e.order[at];
  key.assign(reinterpret_cast<const char*>(&e.keys[size_t(i) * len]), len);
  recno = e.recnos[i];
  return code::success;
}

}  // namespace

int compound_index::key_of(int tag, const value& v, bool partial, std::string& key) const {
  key.clear();
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  const tag_state& t = tags_[size_t(tag)];
  if (v.type != t.key.type()) return code::err_expr_type;
  switch (v.type) {
    case value_type::numeric:
      append_numeric_key(v.number, key);
      break;
    case value_type::logical:
      key.assign(1, v.logical ? 'T' : 'F');
      break;
    case value_type::character:
      key = v.text;
      if (key.size() > t.format.key_length || !partial) key.resize(t.format.key_length, ' ');
      break;
  }
  return code::success;
}

// Reads the directory header before a lookup without the lock. `settled`: no writer is part
// way through a change, so cached pages may be kept. `stale`: the index has not seen every
// row of the table.
int compound_index::prepare_read(size_t tag, bool& settled, bool& stale) {
  settled = stale = false;
  cdx::header h;
  int rc = pages_.refresh_size();
  if (rc == code::success) rc = read_directory_header(h);
  if (rc != code::success) return rc;
  if (!version_known_ || h.version != version_) {
    if ((rc = load_tags(h)) != code::success) return rc;
    if (tag >= tags_.size()) return code::err_field;
  }
  settled = h.stamped && h.stamp_state == cdx::stamp_clean;
  if (!settled) {
    // A writer may have moved the root since the header was loaded.
    uint8_t root[4];
    if ((rc = pages_.read_page(tags_[tag].header_offset + cdx::at::root, root, sizeof root)) !=
        code::success)
      return rc;
    tags_[tag].root = load_le32(root);
    return code::success;
  }
  uint32_t count = 0;
  if ((rc = table_->record_count(count)) != code::success) return rc;
  stale = count != h.stamp_records;
  return code::success;
}

int compound_index::make_snapshot() {
  uint32_t count = 0;
  int rc = table_->record_count(count);
  if (rc != code::success) return rc;
  struct stat st {};
  const int64_t mtime = ::stat(table_->path().c_str(), &st) == 0
                            ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                            : -1;
  if (snapshot_.size() == tags_.size() && snapshot_stamp_ == std::make_pair(count, mtime))
    return code::success;
  snapshot_.assign(tags_.size(), sorted_entries{});
  row_batch rows;
  for (size_t i = 0; i < tags_.size(); ++i) {
    if ((rc = collect_keys(i, snapshot_[i], rows)) != code::success) {
      snapshot_.clear();
      return rc;
    }
    snapshot_[i].sort(tags_[i].format.key_length);
  }
  snapshot_stamp_ = {count, mtime};
  return code::success;
}

int compound_index::lookup(int tag, const tree_op& on_tree, const copy_op& on_copy,
                           bool sees_pending) {
  if (table_ == nullptr) return code::err_closed;
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  auto on_copy_now = [&] {
    int rc = make_snapshot();
    return rc == code::success
               ? on_copy(snapshot_[size_t(tag)], tags_[size_t(tag)].format.key_length)
               : rc;
  };
  auto run = [&] {
    tag_state& t = tags_[size_t(tag)];
    cdx_tree tree(pages_, t.format, t.root);
    const int rc = on_tree(tree);
    // Lookups read pages in too: a process that only reads stays within the budget as well.
    // Under the lock other tags' bounds may be behind (settle_for_lookup()): trim_cache()
    // settles them before it writes a page.
    const int trimmed = rc == code::success || rc == code::eof
                            ? (locked_ ? trim_cache() : pages_.trim())
                            : code::success;
    return trimmed != code::success ? trimmed : rc;
  };
  auto run_repairing = [&] {
    int rc = run();
    if (rc != code::err_corrupt) return rc;
    // A reader's lock keeps writers out but repairs nothing: the copy answers.
    if (!may_write_) {
      broken_ = true;
      return on_copy_now();
    }
    if ((rc = rebuild_locked()) == code::success) rc = run();
    return rc;
  };
  if (broken_) return on_copy_now();
  if (locked_) {
    const int rc = sees_pending ? settle_tag_bounds(size_t(tag)) : settle_for_lookup(size_t(tag));
    return rc == code::success ? run_repairing() : rc;
  }

  for (int attempt = 0; attempt < 2; ++attempt) {
    bool settled = false, stale = false;
    int rc = prepare_read(size_t(tag), settled, stale);
    if (rc == code::success && (stale || !settled) && may_write_ &&
        table_->lock_all(0) == code::success) {
      // Nobody is writing, yet the index lags behind the table or still bears the mark of a
      // writer part-way through a change (one that died holding the lock): the lock's check
      // repairs it.
      rc = run_repairing();
      const int released = table_->unlock();
      return rc != code::success ? rc : released;
    }
    if (rc == code::success) rc = run();
    if (!settled) pages_.clear();
    if (rc != code::err_corrupt) return rc;
    pages_.clear();
    version_known_ = false;
  }
  // Still damaged when read twice: repair under the lock, or use a copy made from the table.
  if (!may_write_) {
    broken_ = true;
    return on_copy_now();
  }
  int rc = table_->lock_all();
  if (rc != code::success) return rc;
  rc = broken_ ? on_copy_now() : run_repairing();
  const int released = table_->unlock();
  return rc != code::success ? rc : released;
}

int compound_index::seek(int tag, std::string_view key, uint32_t recno, std::string& found_key,
                         uint32_t& found_recno) {
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  std::string padded;
  auto fit = [&](size_t len) {
    padded.assign(key.substr(0, len));
    padded.resize(len, '\0');
  };
  return lookup(
      tag,
      [&](cdx_tree& tree) {
        fit(key_length(tag));
        tree_position pos;
        int rc = tree.seek(padded, recno, pos);
        return rc == code::success ? tree.entry(pos, found_key, found_recno) : rc;
      },
      [&](const sorted_entries& e, size_t len) {
        fit(len);
        const size_t at = copy_lower_bound(e, len, padded, recno);
        return at < e.order.size() ? copy_entry(e, len, at, found_key, found_recno)
                                   : int(code::eof);
      });
}

int compound_index::first(int tag, std::string& key, uint32_t& recno) {
  return lookup(
      tag,
      [&](cdx_tree& tree) {
        tree_position pos;
        int rc = tree.first(pos);
        return rc == code::success ? tree.entry(pos, key, recno) : rc;
      },
      [&](const sorted_entries& e, size_t len) {
        return e.order.empty() ? int(code::eof) : copy_entry(e, len, 0, key, recno);
      });
}

int compound_index::last(int tag, std::string& key, uint32_t& recno) {
  return lookup(
      tag,
      [&](cdx_tree& tree) {
        tree_position pos;
        int rc = tree.last(pos);
        return rc == code::success ? tree.entry(pos, key, recno) : rc;
      },
      [&](const sorted_entries& e, size_t len) {
        return e.order.empty() ? int(code::eof)
                               : copy_entry(e, len, e.order.size() - 1, key, recno);
      });
}

int compound_index::step(int tag, bool forward, std::string& key, uint32_t& recno) {
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  std::string from = key;
  const uint32_t from_recno = recno;
  return lookup(
      tag,
      [&](cdx_tree& tree) {
        from.resize(key_length(tag), '\0');
        tree_position pos;
        int rc = tree.seek(from, from_recno, pos);
        if (forward) {
          if (rc != code::success) return rc;
          if ((rc = tree.entry(pos, key, recno)) != code::success) return rc;
          if (key != from || recno != from_recno) return int(code::success);
          rc = tree.next(pos);
        } else {
          rc = rc == code::eof ? tree.last(pos) : rc == code::success ? tree.prev(pos) : rc;
          if (rc == code::eof) rc = code::bof;  // an empty tag
        }
        return rc == code::success ? tree.entry(pos, key, recno) : rc;
      },
      [&](const sorted_entries& e, size_t len) {
        from.resize(len, '\0');
        size_t at = copy_lower_bound(e, len, from, from_recno);
        if (forward) {
          if (at < e.order.size() &&
              std::memcmp(&e.keys[size_t(e.order[at]) * len], from.data(), len) == 0 &&
              e.recnos[e.order[at]] == from_recno)
            ++at;
          return at < e.order.size() ? copy_entry(e, len, at, key, recno) : int(code::eof);
        }
        return at > 0 ? copy_entry(e, len, at - 1, key, recno) : int(code::bof);
      });
}

int compound_index::range(int tag, std::string_view key, uint32_t recno, const std::string* below,
                          std::vector<uint32_t>& out) {
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  std::string padded, found;
  uint32_t found_recno = 0;
  auto fit = [&](size_t len) {
    padded.assign(key.substr(0, len));
    padded.resize(len, '\0');
  };
  auto in_range = [&](std::string_view k) { return below == nullptr || k < *below; };
  // A walk that meets a changing page is run again from the start: each run fills `out` anew.
  const int rc = lookup(
      tag,
      [&](cdx_tree& tree) {
        out.clear();
        fit(key_length(tag));
        // Rows appended a moment ago under the lock are not in the tree yet (none are after
        // a rebuild, which makes the tree from the table): their entries come in between.
        const std::vector<pending_entry> waiting = pending_entries(size_t(tag), padded, recno, below);
        size_t next_waiting = 0;
        auto waiting_before = [&](std::string_view k, uint32_t r) {
          while (next_waiting < waiting.size() &&
                 (waiting[next_waiting].key < k ||
                  (waiting[next_waiting].key == k && waiting[next_waiting].recno < r)))
            out.push_back(waiting[next_waiting++].recno);
        };
        tree_position pos;
        int walk = tree.seek(padded, recno, pos);
        while (walk == code::success &&
               (walk = tree.entry(pos, found, found_recno)) == code::success && in_range(found)) {
          waiting_before(found, found_recno);
          out.push_back(found_recno);
          walk = tree.next(pos);
        }
        // The rest lie before `below`, and so before the entry that ended the walk.
        if (walk == code::success || walk == code::eof)
          for (; next_waiting < waiting.size(); ++next_waiting)
            out.push_back(waiting[next_waiting].recno);
        return walk;
      },
      [&](const sorted_entries& e, size_t len) {
        out.clear();
        fit(len);
        for (size_t at = copy_lower_bound(e, len, padded, recno); at < e.order.size(); ++at) {
          const std::string_view k(
              reinterpret_cast<const char*>(&e.keys[size_t(e.order[at]) * len]), len);
          if (!in_range(k)) break;
          out.push_back(e.recnos[e.order[at]]);
        }
        return int(code::success);
      },
      true);
  return rc == code::eof ? int(code::success) : rc;
}

int compound_index::rows_with_key(int tag, const value& v, std::vector<uint32_t>& out) {
  out.clear();
  std::string key;
  int rc = key_of(tag, v, false, key);
  if (rc != code::success) return rc;
  // Every entry of the key lies before the key with a byte more.
  const std::string after = key + '\0';
  return range(tag, key, 0, &after, out);
}

int compound_index::rows_with_key(int tag, double number, std::vector<uint32_t>& out) {
  value v;
  v.type = value_type::numeric;
  v.number = number;
  return rows_with_key(tag, v, out);
}

int compound_index::has_key(size_t tag, const std::string& key, uint32_t except, bool& taken) {
  taken = false;
  // Rows appended under the lock whose entries are not in the tags yet hold keys too.
  if (pending_has_key(tag, key, except)) {
    taken = true;
    return code::success;
  }
  // Under the lock the cached pages are the index: a key past the tag's last one (a unique
  // key that grows with every row) needs no search.
  if (locked_ && !broken_ && tag < tags_.size() &&
      cdx_tree(pages_, tags_[tag].format, tags_[tag].root, &tags_[tag].hints).known_after_last(key))
    return code::success;
  std::string found = key;
  uint32_t recno = 0;
  int rc = seek(int(tag), key, 0, found, recno);
  while (rc == code::success && found == key) {
    if (recno != except) {
      taken = true;
      return code::success;
    }
    rc = step(int(tag), true, found, recno);
  }
  return rc == code::eof || rc == code::success ? int(code::success) : rc;
}

}  // namespace qr::xbase
