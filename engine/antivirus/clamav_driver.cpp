/*
 * Scans files with a libclamav engine that open() builds from the database folder and close()
 * frees. Each scan resets the list of names and stores at most one, which next_name() hands out
 * once before it answers empty. The engine_ pointer is set only after loading and compiling have
 * both succeeded, so non-null means ready to scan.
 */
#include "engine/antivirus/clamav_driver.h"

#include <clamav.h>

#include <mutex>

#include "engine/antivirus/av_codes.h"

namespace qr::engine::av {
namespace {

bool clamav_ready() {
  static std::once_flag once;
  static bool ready = false;
  // A failed cl_init is remembered too: call_once does not run it again, so each later open() that
  // has to build an engine returns 1.
  std::call_once(once, [] { ready = cl_init(CL_INIT_DEFAULT) == CL_SUCCESS; });
  return ready;
}

}  // namespace

std::string clamav_driver::system_database_folder() {
  const char* folder = cl_retdbdir();
  return folder != nullptr ? folder : "";
}

int clamav_driver::open() {
  if (engine_ != nullptr) return 0;
  if (!clamav_ready() || folder_.empty()) return 1;
  cl_engine* engine = cl_engine_new();
  if (engine == nullptr) return 1;
  unsigned signatures = 0;
  if (cl_load(folder_.c_str(), engine, &signatures, CL_DB_STDOPT) != CL_SUCCESS ||
      signatures == 0 || cl_engine_compile(engine) != CL_SUCCESS) {
    // The engine is still only a local here, so close() would not free it.
    cl_engine_free(engine);
    return 1;
  }
  engine_ = engine;
  name_ = "Checker = ClamAV, Engine(" + std::string(cl_retver()) + ") Sig(" +
          std::to_string(signatures) + ")";
  return 0;
}

int clamav_driver::scan(const std::string& host_file, unsigned) {
  names_.clear();
  cursor_ = 0;
  if (engine_ == nullptr) return verdict_scanner_failed;
  const char* virus = nullptr;
  cl_scan_options options{};
  // All bits set turns on every file format parser of libclamav.
  options.parse = ~0u;
  const cl_error_t answer = cl_scanfile(host_file.c_str(), &virus, nullptr, engine_, &options);
  if (answer == CL_CLEAN) return verdict_clean;
  if (answer == CL_VIRUS) {
    names_.emplace_back(virus != nullptr ? virus : "");
    return verdict_infected;
  }
  // A file the scanner cannot read counts as clean, as every scanning error does.
  return verdict_scan_error;
}

std::string clamav_driver::next_name() {
  return cursor_ < names_.size() ? names_[cursor_++] : std::string();
}

void clamav_driver::close() {
  if (engine_ != nullptr) cl_engine_free(engine_);
  engine_ = nullptr;
  names_.clear();
  cursor_ = 0;
}

}  // namespace qr::engine::av
