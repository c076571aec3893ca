#pragma once
// Sets the process's time zone (TZ, then tzset()) for one test and puts the previous one back.

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

namespace qr::testing {

class zone_scope {
 public:
  explicit zone_scope(const char* zone) {
    if (const char* old = getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~zone_scope() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  zone_scope(const zone_scope&) = delete;
  zone_scope& operator=(const zone_scope&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace qr::testing
