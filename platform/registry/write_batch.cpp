#include "platform/registry/write_batch.h"

namespace qr::reg {
namespace {

thread_local write_batch* innermost_batch = nullptr;

}  // namespace

write_batch::write_batch(hive h) : hive_(h), outer_(innermost_batch) { innermost_batch = this; }

write_batch::~write_batch() {
  commit();
  // Batches end in the reverse order of their opening.
  innermost_batch = outer_;
}

write_batch* write_batch::open_on_thread(hive h) {
  for (write_batch* b = innermost_batch; b; b = b->outer_)
    if (b->hive_ == h) return b;
  return nullptr;
}

result write_batch::take_copies() {
  if (settings_) return ok;
  if (result r = read_hive(hive_, base_settings_); r != ok) return r;
  if (result r = read_secrets(hive_, base_secrets_); r != ok) return r;
  settings_ = std::make_shared<key_node>(*base_settings_);
  secrets_ = std::make_shared<key_node>(*base_secrets_);
  return ok;
}

result write_batch::apply(change c) {
  if (result r = take_copies(); r != ok) return r;
  // A change that fails has changed nothing: the key calls look before they change.
  hive_writes w;
  if (result r = c(*settings_, *secrets_, w); r != ok) return r;
  if (!w.settings && !w.secrets) return ok;
  if (w.settings && w.secrets && both_ordered_ && writes_.settings_first != w.settings_first) {
    // A move in the other direction than one kept: what came before is stored first, made
    // again on the hive (the copies hold this change already), and this change is made
    // afresh on copies of what was stored.
    if (result r = store(false); r != ok) return r;
    settings_.reset();
    secrets_.reset();
    if (result r = take_copies(); r != ok) return r;
    w = {};
    if (result r = c(*settings_, *secrets_, w); r != ok) return r;
  }
  if (w.settings && w.secrets) {
    both_ordered_ = true;
    writes_.settings_first = w.settings_first;
  }
  writes_.settings = writes_.settings || w.settings;
  writes_.secrets = writes_.secrets || w.secrets;
  changes_.push_back(std::move(c));
  return ok;
}

result write_batch::settings(std::shared_ptr<const key_node>& root) {
  if (settings_) {
    root = settings_;
    return ok;
  }
  return read_hive(hive_, root);
}

result write_batch::secrets(std::shared_ptr<const key_node>& root) {
  if (secrets_) {
    root = secrets_;
    return ok;
  }
  return read_secrets(hive_, root);
}

result write_batch::commit() {
  const result r = changes_.empty() ? ok : store(true);
  settings_.reset();
  secrets_.reset();
  base_settings_.reset();
  base_secrets_.reset();
  return r;
}

result write_batch::store(bool copies_hold_all) {
  const result r = replace_hive_and_secrets(
      hive_, [&](const std::shared_ptr<const key_node>& settings_now,
                 const std::shared_ptr<const key_node>& secrets_now, hive_replacement& out) {
        out.settings_first = !both_ordered_ || writes_.settings_first;
        if (copies_hold_all && settings_now == base_settings_ && secrets_now == base_secrets_) {
          // Nobody changed the hive since the copies were made: they are what to store.
          if (writes_.settings) out.settings = settings_;
          if (writes_.secrets) out.secrets = secrets_;
          return ok;
        }
        // The changes are made again on the hive as it is now.
        auto settings = std::make_shared<key_node>(*settings_now);
        auto secrets = std::make_shared<key_node>(*secrets_now);
        hive_writes all;
        for (const change& c : changes_) {
          hive_writes w;
          if (c(*settings, *secrets, w) != ok) continue;  // e.g. its key was deleted meanwhile
          all.settings = all.settings || w.settings;
          all.secrets = all.secrets || w.secrets;
        }
        if (all.settings) out.settings = settings;
        if (all.secrets) out.secrets = secrets;
        return ok;
      });
  changes_.clear();
  writes_ = {};
  both_ordered_ = false;
  return r;
}

}  // namespace qr::reg
