#pragma once
// A scanner driver: what the antivirus hook needs of an outside scanner. The hook tries the
// drivers of its table in order and keeps the first that opens.

#include <string>

namespace qr::engine::av {

class scanner_driver {
 public:
  virtual ~scanner_driver() = default;
  // The driver's view of the options word for a settings section; most keep it.
  virtual unsigned options(const std::string& folder, const std::string& name,
                           const std::string& section, unsigned options) = 0;
  // 0 when the scanner is ready (nothing to do when it already is), else non-zero.
  virtual int open() = 0;
  // A verdict (av_codes.h) for the host file.
  virtual int scan(const std::string& host_file, unsigned options) = 0;
  // The next infection name of the last scan; empty when there is none left.
  virtual std::string next_name() = 0;
  virtual void close() = 0;
  // The scanner's name and version as the log shows it.
  virtual std::string name() const = 0;
};

}  // namespace qr::engine::av
