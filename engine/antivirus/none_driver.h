#pragma once
// The driver that finds nothing: every file is clean. It always opens.

#include "engine/antivirus/scanner_driver.h"

namespace qr::engine::av {

class none_driver : public scanner_driver {
 public:
  unsigned options(const std::string&, const std::string&, const std::string&, unsigned) override {
    return 0;
  }
  int open() override {
    opened_ = true;
    return 0;
  }
  int scan(const std::string&, unsigned) override;
  std::string next_name() override { return {}; }
  void close() override { opened_ = false; }
  std::string name() const override { return "None"; }
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

}  // namespace qr::engine::av
