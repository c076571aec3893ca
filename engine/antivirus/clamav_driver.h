#pragma once
// The scanner driver over libclamav. Its signatures come from a database folder: the system's
// ClamAV database folder unless another is set (av_hook.h). A folder without any signature
// does not open, so the hook falls back to the "None" driver.
//
// The engine is built when the driver opens and freed when it closes; libclamav's own
// initialisation runs once per process.

#include <string>
#include <vector>

#include "engine/antivirus/scanner_driver.h"

struct cl_engine;

namespace qr::engine::av {

class clamav_driver : public scanner_driver {
 public:
  explicit clamav_driver(std::string database_folder) : folder_(std::move(database_folder)) {}
  ~clamav_driver() override { close(); }

  unsigned options(const std::string&, const std::string&, const std::string&,
                   unsigned options) override {
    return options;
  }
  int open() override;
  int scan(const std::string& host_file, unsigned options) override;
  std::string next_name() override;
  void close() override;
  std::string name() const override { return name_; }

  // The folder libclamav names as its default database folder.
  static std::string system_database_folder();

 private:
  std::string folder_;
  cl_engine* engine_ = nullptr;
  std::string name_;
  std::vector<std::string> names_;  // infections of the last scan, read from the front
  size_t cursor_ = 0;
};

}  // namespace qr::engine::av
