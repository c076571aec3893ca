/*
 * Stands in for the service and the job table in the schedule tests, without a bus or a catalogue.
 * A test fills the listings and sets the answers, runs the code under test, then inspects the
 * recorded requests, queries and blanked keys.
 */
#pragma once
// A stand-in of the service's schedule calls: it keeps every request it was sent and answers
// the listings from rows a test gives it.

#include <functional>
#include <string>
#include <vector>

#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule::testing {

class fake_service : public schedule_service {
 public:
  control::hresult SchUpdate(_QR_SCH_REC& request) override {
    // Recorded before any answer is written, so refused requests are kept too, just as the caller
    // sent them.
    requests.push_back(request);
    if (refuse_with != control::s_ok) return refuse_with;
    request.RetCode = ret_code;
    return control::s_ok;
  }
  control::hresult SchDisplayQueue(_QR_SCH_QUEUE& row) override {
    queries.push_back(row);
    // A change poll returns before the cursor is touched, so it cannot disturb a listing in
    // progress.
    if (row.iCheckForChangesInd) {
      row.iChangeInd = changed;
      return control::s_ok;
    }
    std::vector<_QR_SCH_QUEUE>& rows = listing[row.iAction];
    size_t& next = cursor[row.iAction];
    if (next >= rows.size()) {
      // The end of a listing rewinds it, so the next read starts at the first row.
      next = 0;
      row.RetCode = 0;
      return control::s_ok;
    }
    // The row's assignment overwrites the whole record, so the caller's action is saved and put
    // back.
    const int32_t action = row.iAction;
    row = rows[next++];
    row.iAction = action;
    row.RetCode = 1;
    return control::s_ok;
  }
  control::hresult SchGetSettings(_QR_SCH_SETTINGS& settings) override {
    settings.RetCode = 0;
    return control::s_ok;
  }
  std::string last_error() const override {
    return refuse_with == control::s_ok ? "" : "0x80070005: refused by the service";
  }

  control::hresult refuse_with = control::s_ok;
  int32_t ret_code = 1;
  int32_t changed = 0;
  std::vector<_QR_SCH_REC> requests;
  std::vector<_QR_SCH_QUEUE> queries;
  // Indexed by iAction, which must lie between 0 and 3.
  std::vector<_QR_SCH_QUEUE> listing[4];
  size_t cursor[4] = {};
};

class fake_jobs : public job_table {
 public:
  bool blank_log_path(const std::string& key) override {
    blanked.push_back(key);
    return true;
  }
  std::string log_path(const std::string&) override { return {}; }
  std::vector<std::string> blanked;
};

}  // namespace qr::desktop::schedule::testing
