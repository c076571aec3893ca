#pragma once
// The folder of the process's table writer locks (platform/xbase/writer_lock.h). The engine,
// the catalogue, the scheduler and the service each carry their own copy of the table code,
// and a folder named through one copy must be used by all; so the descriptor lives here, in
// one shared library that every copy calls, never in a copy of their own.

namespace qr::xbase {

// Makes `folder` the process's folder of writer locks (-1 for none) and gives the one before.
[[gnu::visibility("default")]] int exchange_writer_lock_folder(int folder);
// The folder's descriptor, or -1.
[[gnu::visibility("default")]] int writer_lock_folder();

}  // namespace qr::xbase
