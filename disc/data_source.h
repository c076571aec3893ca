#pragma once
// CDataSource: everything a writer puts on a disc is pulled through one interface: Open, Read
// in chunks until nothing comes, Close. Setup and CacheToFile copy any source into a cache
// file first (the "cache image first" write).
//
// Every Read writes each byte it counts: bytes a source has nothing for (a file shorter than
// recorded, padding) arrive as zeros whatever the caller's buffer held.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::disc {

// One cache notice (cache_notice codes of disc_codes.h).
struct cache_status {
  int32_t code = 0;
  int32_t percent = 0;
  int32_t reserved = 0;  // always 0
};

class CacheStatusSink {
 public:
  virtual ~CacheStatusSink() = default;
  virtual void OnCacheStatus(const cache_status& status) = 0;
};

class CDataSource {
 public:
  static constexpr size_t cache_chunk = 8192;

  virtual ~CDataSource() = default;
  // Opens the source (the name means what the class makes of it); false when it cannot.
  virtual bool Open(const std::string& source_name) = 0;
  // Up to n bytes into buffer; 0 at the end. A source sets `stop` to end the transfer early
  // (a failure the reader must not take for a complete end).
  virtual size_t Read(uint8_t* buffer, size_t n, bool& stop) = 0;
  virtual bool Close() = 0;
  // Stores the cache file, source name (may be empty) and notice sink (may be null), then
  // runs CacheToFile and answers its result.
  virtual bool Setup(const std::string& cache_file, const std::string& source_name,
                     CacheStatusSink* sink);
  // Copies the whole source into the cache file in chunks of cache_chunk bytes. False when
  // the file cannot be made, the source cannot be opened, a write fails or the source
  // stopped before its end; the cache file is then removed.
  virtual bool CacheToFile();

  double BytesDelivered() const { return delivered_; }
  double BytesExpected() const { return expected_; }
  const std::string& SourceName() const { return source_name_; }
  const std::string& CacheFile() const { return cache_file_; }

 protected:
  void Notify(int32_t code, int32_t percent);
  int32_t Percent() const;

  double delivered_ = 0;
  double expected_ = 0;
  std::string source_name_;
  std::string cache_file_;
  CacheStatusSink* notice_sink_ = nullptr;
};

}  // namespace qr::disc
