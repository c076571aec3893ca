#pragma once
// The service's schedule calls as the schedule windows use them, behind one small interface
// so that the rules over them are tested without a bus; client_schedule_service sends them
// over the program's control connection. The catalogue's job table, whose log paths the
// logs dialogs blank, stands behind job_table for the same reason.

#include <string>

#include "control/control_client.h"
#include "control/control_records.h"
#include "control/result_codes.h"

namespace qr::desktop::schedule {

class schedule_service {
 public:
  virtual ~schedule_service() = default;
  virtual control::hresult SchUpdate(_QR_SCH_REC& request) = 0;
  virtual control::hresult SchDisplayQueue(_QR_SCH_QUEUE& row) = 0;
  virtual control::hresult SchGetSettings(_QR_SCH_SETTINGS& settings) = 0;
  // Why the last call failed, as the service or the bus said it ("" after a success).
  virtual std::string last_error() const = 0;
};

class client_schedule_service : public schedule_service {
 public:
  explicit client_schedule_service(control::client& connection) : connection_(connection) {}
  control::hresult SchUpdate(_QR_SCH_REC& request) override;
  control::hresult SchDisplayQueue(_QR_SCH_QUEUE& row) override;
  control::hresult SchGetSettings(_QR_SCH_SETTINGS& settings) override;
  std::string last_error() const override { return connection_.last_error(); }

 private:
  control::client& connection_;
};

// The job table of the catalogue, as far as the schedule logs touch it.
class job_table {
 public:
  virtual ~job_table() = default;
  // Blanks LOG_PTH of the job `key`'s rows; false when no row has that key or the write
  // failed.
  virtual bool blank_log_path(const std::string& key) = 0;
  // LOG_PTH of the job `key` (a Windows path), "" when no row has that key or none is kept.
  virtual std::string log_path(const std::string& key) = 0;
};

// The desktop program's open job table (QrCatalog's desktop handle).
class catalog_job_table : public job_table {
 public:
  bool blank_log_path(const std::string& key) override;
  std::string log_path(const std::string& key) override;
};

}  // namespace qr::desktop::schedule
