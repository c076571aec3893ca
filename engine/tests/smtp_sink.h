#pragma once
// A real SMTP server on loopback (python3-aiosmtpd, smtp_sink.py) for the mail tests: started
// by the test, stopped when the object goes.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/tests/engine_fixture.h"

namespace qr::engine::testing {

class smtp_sink {
 public:
  // `credentials` ("user:password") makes the server require a login.
  smtp_sink(const std::string& folder, const std::string& credentials = "") : folder_(folder) {
    std::filesystem::create_directories(folder);
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      const std::string script = std::string(QR_ENGINE_TEST_DIR) + "/smtp_sink.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(),
              credentials.empty() ? nullptr : credentials.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    FILE* out = ::fdopen(from_child[0], "r");
    if (out && std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    if (out) std::fclose(out);
  }
  ~smtp_sink() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  smtp_sink(const smtp_sink&) = delete;
  smtp_sink& operator=(const smtp_sink&) = delete;

  int port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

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
  std::string folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

}  // namespace qr::engine::testing
