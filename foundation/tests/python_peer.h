#pragma once
// A peer written in Python's standard library, started by a test: the script (a full path)
// prints its port (or another number) on its first line and runs until its standard input
// closes. Shared by the tests of every folder that talks to such a peer.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qr::testing {

class python_peer {
 public:
  python_peer(const std::string& script, const std::vector<std::string>& args) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      // -B: no byte-code caches in the source tree.
      std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-B"),
                              const_cast<char*>(script.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv("/usr/bin/python3", argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    FILE* out = ::fdopen(from_child[0], "r");
    if (out && std::fscanf(out, "%d", &number_) != 1) number_ = 0;
    if (out) std::fclose(out);
  }
  ~python_peer() { stop(); }
  python_peer(const python_peer&) = delete;
  python_peer& operator=(const python_peer&) = delete;

  // Closes the peer's input and waits for it to end.
  void stop() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int number() const { return number_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int number_ = 0;
};

}  // namespace qr::testing
