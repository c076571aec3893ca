#pragma once
// A real SMTP server on loopback (python3-aiosmtpd, smtp_sink.py) for the mail tests: started
// by the test, stopped when the object goes.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/tests/engine_fixture.h"
#include "foundation/tests/python_peer.h"

namespace qr::engine::testing {

class smtp_sink {
 public:
  // `credentials` ("user:password") makes the server require a login.
  smtp_sink(const std::string& folder, const std::string& credentials = "")
      : folder_((std::filesystem::create_directories(folder), folder)),
        server_(std::string(QR_ENGINE_TEST_DIR) + "/smtp_sink.py", arguments(folder, credentials)) {}
  smtp_sink(const smtp_sink&) = delete;
  smtp_sink& operator=(const smtp_sink&) = delete;

  int port() const { return server_.number(); }
  std::string server() const { return "127.0.0.1:" + std::to_string(port()); }

  // The messages taken so far, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
      const std::string path = folder_ + "/msg" + std::to_string(i) + ".eml";
      if (!std::filesystem::exists(path)) break;
      out.push_back(file_text(path));
    }
    return out;
  }

 private:
  static std::vector<std::string> arguments(const std::string& folder,
                                            const std::string& credentials) {
    std::vector<std::string> args{folder};
    if (!credentials.empty()) args.push_back(credentials);
    return args;
  }

  std::string folder_;
  qr::testing::python_peer server_;
};

}  // namespace qr::engine::testing
