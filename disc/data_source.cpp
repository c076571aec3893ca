/*
 * Copies a source into a cache file through the virtual Open, Read and Close that a derived class
 * supplies. Setup stores the names and the sink, then starts the copy at once. Progress is worked
 * out from delivered_ and expected_, which nothing here changes.
 */
#include "disc/data_source.h"

#include "disc/byte_buffer.h"
#include "disc/disc_codes.h"
#include "disc/host_file.h"

namespace qr::disc {

bool CDataSource::Setup(const std::string& cache_file, const std::string& source_name,
                        CacheStatusSink* sink) {
  cache_file_ = cache_file;
  source_name_ = source_name;
  notice_sink_ = sink;
  return CacheToFile();
}

void CDataSource::Notify(int32_t code, int32_t percent) {
  if (notice_sink_) notice_sink_->OnCacheStatus(cache_status{code, percent, 0});
}

int32_t CDataSource::Percent() const {
  // A total of 0 reports 0 rather than dividing by it; 8192 of 32768 bytes delivered gives 25.
  return expected_ > 0 ? int32_t(delivered_ / expected_ * 100.0) : 0;
}

bool CDataSource::CacheToFile() {
  byte_buffer chunk;
  if (!chunk.Allocate(cache_chunk)) return false;
  host_file file;
  // A failure up to here sends no notice, not even cache_closing.
  if (!file.CreatePrivate(cache_file_)) return false;
  Notify(cache_opening, 0);
  const bool opened = Open(source_name_);
  bool complete = opened;
  if (opened) {
    bool stop = false;
    for (;;) {
      chunk.Clear();
      const size_t n = Read(chunk.data(), cache_chunk, stop);
      if (n == 0) break;
      if (!file.Write(chunk.data(), n)) {
        Notify(cache_write_failed, Percent());
        file.Close();
        host_file::Delete(cache_file_);
        Close();
        Notify(cache_closing, Percent());
        return false;
      }
      Notify(cache_progress, Percent());
      // Tested after the write, so a chunk that came with stop is still stored before the copy is
      // discarded.
      if (stop) break;
    }
    // A source that stopped early left the copy incomplete: that is no success.
    complete = !stop;
    Close();
  }
  file.Close();
  // A copy that did not complete is no image: nothing of it stays behind.
  if (!complete) host_file::Delete(cache_file_);
  Notify(cache_closing, Percent());
  return complete;
}

}  // namespace qr::disc
