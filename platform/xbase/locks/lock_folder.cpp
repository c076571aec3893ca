#include "platform/xbase/locks/lock_folder.h"

#include <atomic>

namespace qr::xbase {
namespace {

std::atomic<int> folder_fd{-1};

}  // namespace

int exchange_writer_lock_folder(int folder) { return folder_fd.exchange(folder); }

int writer_lock_folder() { return folder_fd.load(); }

}  // namespace qr::xbase
