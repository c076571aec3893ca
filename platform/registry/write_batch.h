#pragma once
// Changes of one hive gathered in memory and stored at once. A program that stores many
// settings in a row (the desktop program as it ends) would otherwise write the whole hive file
// once for each value that changed, which for a large hive takes seconds each.
//
// While a batch of a hive is open on a thread, the key calls of that thread (reg_key.h) that
// change the hive change the batch's copies of the hive and its secrets instead, answering as
// they would have, and that thread's reads of the hive see the copies. commit() then applies
// the changes, in order, to the hive as it is at that moment (another process may have changed
// it meanwhile) under the hive's lock, and stores each of the two files at most once, as every
// change does: whole, through a new file renamed over the old one, secrets owner-only. A change
// that moves a value between the hive and its secrets in the other direction than the changes
// before it first stores those, so that a value is always stored where it arrives before it
// is removed where it was.
//
// One batch per hive and thread at a time; a batch is used by the thread that opened it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/registry/hive_store.h"

namespace qr::reg {

class write_batch {
 public:
  // A change as the key calls make it: on the hive's and its secrets' trees, saying which it
  // altered. It owns what it needs: it is run again on the hive as it is when stored.
  using change = std::function<result(key_node& settings, key_node& secrets, hive_writes& w)>;

  explicit write_batch(hive h);
  // Commits what is left.
  ~write_batch();
  write_batch(const write_batch&) = delete;
  write_batch& operator=(const write_batch&) = delete;

  // Stores the changes made so far; the batch stays open for more.
  result commit();

  // This thread's open batch of the hive, or null.
  static write_batch* open_on_thread(hive h);
  // Makes the change on the copies and keeps it for commit(); its answer.
  result apply(change c);
  // The content as this thread sees it: the copies once changed, else the hive as read.
  result settings(std::shared_ptr<const key_node>& root);
  result secrets(std::shared_ptr<const key_node>& root);

 private:
  result take_copies();
  // Stores the changes kept: the copies as they are when `copies_hold_all` and nobody changed
  // the hive meanwhile, else the changes made again on the hive as it is.
  result store(bool copies_hold_all);

  hive hive_;
  write_batch* outer_ = nullptr;  // the thread's batch of another hive opened before this one
  // What the copies were made from, and the copies with every change kept made on them.
  std::shared_ptr<const key_node> base_settings_, base_secrets_;
  std::shared_ptr<key_node> settings_, secrets_;
  std::vector<change> changes_;
  hive_writes writes_;      // which files the changes kept altered
  bool both_ordered_ = false;  // a change kept altered both: writes_.settings_first holds
};

}  // namespace qr::reg
