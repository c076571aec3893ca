#pragma once
// Runs a piece of work in a child process of its own, so that the peak memory it reports is
// that work's alone, and hands back its time and peak memory. Benchmarks that compare memory
// with an anchor run both sides this way, one after the other.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

namespace qr::bench {

// The most memory this process has held, in MiB.
inline double peak_memory_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The processor time this process has used, user and system, in seconds: on a machine other
// work shares it moves less than the time on the clock.
inline double processor_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a child process measured.
struct child_figures {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mb = 0;
  double extra = 0;  // a figure of the work's own (what `note` last gave)
};

// Keeps in `best` the quickest of the rounds `round` comes from (its time and processor time)
// and the most memory any of them held: a round slowed by other work on the machine says
// nothing of the work, while a peak of memory is the work's own in every round.
inline void keep_best(child_figures& best, const child_figures& round, bool first) {
  const double peak = first ? round.peak_mb : std::max(best.peak_mb, round.peak_mb);
  if (first || round.seconds < best.seconds) best = round;
  best.peak_mb = peak;
}

// Runs `work` in a child process. `work` gets a function through which it may note a figure
// of its own, and gives false on failure. False when the child failed or could not start.
template <typename Work>
bool in_child(Work work, child_figures& out) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(pipe_ends[0]);
    child_figures f;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = processor_seconds();
    const bool ok = work(std::function<void(double)>([&](double v) { f.extra = v; }));
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu_seconds = processor_seconds() - cpu_start;
    f.peak_mb = peak_memory_mb();
    if (ok && ::write(pipe_ends[1], &f, sizeof f) != ssize_t(sizeof f)) ::_exit(1);
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  const bool got = ::read(pipe_ends[0], &out, sizeof out) == ssize_t(sizeof out);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The sizes at which memory is measured (50k, 200k, 800k and 2M rows or files), each once, in
// the time the children report: BENCHMARK(...)->Apply(qr::bench::at_memory_sizes).
inline void at_memory_sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t size : {50000, 200000, 800000, 2000000}) b->Arg(size);
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace qr::bench
