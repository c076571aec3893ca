// Compressing and inflating mixed data through gzip_stream beside zlib alone with the same
// parameters (level 1, 32 KiB window, memory level 8, gzip framing by zlib itself), so that
// what the stream adds can be seen: each reports the stream's rate, zlib's and their ratio
// ("vs_zlib", 1 is as fast as zlib), and the compressed sizes. QR_BENCH_SMOKE=1 uses 1 MiB
// instead of 64 MiB.
//
// The small-member cases write and read the same data as members of 3 KiB, the bodies of a
// tree of small files, through one stream kept from member to member beside a new stream per
// member ("vs_fresh_stream", above 1 is ahead of making a stream per member).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/anchor.h"
#include "foundation/gzip_format.h"
#include "foundation/gzip_stream.h"
#include "foundation/tests/memory_stream.h"

namespace {

using qr::testing::memory_stream;

constexpr size_t chunk = 64 * 1024;  // what a caller hands over at a time

size_t data_size() {
  const char* smoke = std::getenv("QR_BENCH_SMOKE");
  return smoke && *smoke && *smoke != '0' ? size_t(1) << 20 : size_t(64) << 20;
}

// Text, already-compressed bytes and zeros in 64 KiB runs.
const std::string& mixed_data() {
  static const std::string data = [] {
    std::mt19937 random(2024);
    static const char* const words[] = {"backup ", "restore ", "catalogue ", "medium ", "tape ",
                                        "verify ", "job ", "schedule ", "set\r\n", "file "};
    std::string text;
    while (text.size() < chunk) text += words[random() % 10];
    text.resize(chunk);
    std::string packed(compressBound(uLong(4 * chunk)), '\0');
    std::string source;
    while (source.size() < 4 * chunk) source += words[random() % 10] + std::to_string(random());
    uLongf packed_size = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(source.data()), uLong(4 * chunk), 9);
    packed.resize(std::min<size_t>(packed_size, chunk));
    std::string out;
    const size_t n = data_size();
    for (size_t run = 0; out.size() < n; ++run) {
      if (run % 3 == 0) out += text;
      else if (run % 3 == 1) out += packed;
      else out.append(chunk, '\0');
    }
    out.resize(n);
    return out;
  }();
  return data;
}

std::string gzip_with_stream(const std::string& data) {
  memory_stream sink;
  sink.written.reserve(data.size() + data.size() / 8);
  qr::gzip_stream gz;
  gz.open(&sink, "w");
  for (size_t at = 0; at < data.size(); at += chunk)
    gz.write(data.data() + at, std::min(chunk, data.size() - at));
  gz.close();
  return std::move(sink.written);
}

std::string gzip_with_zlib(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, qr::gzip_level, Z_DEFLATED, 15 + 16, qr::gzip_memory_level, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates into `out` (sized to the data); false when the data does not come back whole.
bool gunzip_with_stream(const std::string& packed, std::string& out) {
  memory_stream source;
  source.set_source(packed);
  qr::gzip_stream gz;
  gz.open(&source, "r");
  size_t at = 0;
  for (size_t n; (n = gz.read(out.data() + at, std::min(chunk, out.size() - at))) > 0;) at += n;
  gz.close();
  return at == out.size() && !gz.failed();
}

bool gunzip_with_zlib(const std::string& packed, std::string& out) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  return whole;
}

constexpr int rounds = 3;

constexpr size_t small_member = 3 * 1024;

// The streams the small members go through: one kept for all, or a new one each time (the
// one before it freed, as a stream local to each file's work is).
struct stream_source {
  qr::gzip_stream kept;
  std::unique_ptr<qr::gzip_stream> latest;
  qr::gzip_stream& fresh() {
    latest.reset();
    latest = std::make_unique<qr::gzip_stream>();
    return *latest;
  }
};

// Takes what is written and keeps only its count, so that the small members' figures are the
// streams' own.
class counting_sink : public qr::byte_stream {
 public:
  counting_sink() : byte_stream(4096, 1) {}
  size_t bytes = 0;

 protected:
  int raw_write(const void*, size_t length) override {
    bytes += length;
    return int(length);
  }
  size_t raw_read(void*, size_t) override { return 0; }
};

// Writes the data to `sink` as members of small_member bytes, each through `stream_for()`.
template <typename StreamFor>
void gzip_small_members(const std::string& data, qr::byte_stream& sink, StreamFor&& stream_for) {
  for (size_t at = 0; at < data.size(); at += small_member) {
    qr::gzip_stream& gz = stream_for();
    gz.open(&sink, "w");
    gz.write(data.data() + at, std::min(small_member, data.size() - at));
    gz.close();
  }
}

// Reads `members` (of small_member bytes each) one by one through `stream_for()` into `out`;
// false when the data does not come back whole.
template <typename StreamFor>
bool gunzip_small_members(const std::vector<std::string>& members, std::string& out,
                          StreamFor&& stream_for) {
  size_t at = 0;
  for (const std::string& member : members) {
    memory_stream source;
    source.set_source(member);
    qr::gzip_stream& gz = stream_for();
    gz.open(&source, "r");
    for (size_t n; (n = gz.read(out.data() + at, std::min(small_member, out.size() - at))) > 0;)
      at += n;
    const bool failed = gz.failed();
    gz.close();
    if (failed) return false;
  }
  return at == out.size();
}

void BM_CompressSmallMembers(benchmark::State& state) {
  const std::string& data = mixed_data();
  stream_source streams;
  auto kept_stream = [&]() -> qr::gzip_stream& { return streams.kept; };
  auto fresh_stream = [&]() -> qr::gzip_stream& { return streams.fresh(); };
  memory_stream by_kept, by_fresh;
  gzip_small_members(data, by_kept, kept_stream);
  gzip_small_members(data, by_fresh, fresh_stream);
  if (by_kept.written != by_fresh.written) {
    state.SkipWithError("a kept stream wrote other bytes than new ones");
    return;
  }
  const double members = double((data.size() + small_member - 1) / small_member);
  // Each call writes the same bytes, counted anew.
  auto through = [&](auto& stream_for) {
    counting_sink sink;
    gzip_small_members(data, sink, stream_for);
    sink.flush();
    return sink.bytes == by_kept.written.size();
  };
  qr::bench::run_beside_anchor(state, "members", members, "fresh_stream", rounds,
                               [&] { return through(kept_stream); },
                               [&] { return through(fresh_stream); });
}

void BM_InflateSmallMembers(benchmark::State& state) {
  const std::string& data = mixed_data();
  std::vector<std::string> members;
  for (size_t at = 0; at < data.size(); at += small_member)
    members.push_back(gzip_with_stream(data.substr(at, small_member)));
  std::string out(data.size(), '\0');
  stream_source streams;
  auto kept_stream = [&]() -> qr::gzip_stream& { return streams.kept; };
  auto fresh_stream = [&]() -> qr::gzip_stream& { return streams.fresh(); };
  if (!gunzip_small_members(members, out, kept_stream) || out != data) {
    state.SkipWithError("the data did not come back whole");
    return;
  }
  qr::bench::run_beside_anchor(
      state, "members", double(members.size()), "fresh_stream", rounds,
      [&] { return gunzip_small_members(members, out, kept_stream); },
      [&] { return gunzip_small_members(members, out, fresh_stream); });
}

void BM_Compress(benchmark::State& state) {
  const std::string& data = mixed_data();
  size_t ours = 0, anchor = 0;
  qr::bench::run_beside_anchor(
      state, "bytes", double(data.size()), "zlib", rounds,
      [&] { return (ours = gzip_with_stream(data).size()) > 0; },
      [&] { return (anchor = gzip_with_zlib(data).size()) > 0; });
  state.counters["compressed_bytes"] = double(ours);
  state.counters["zlib_compressed_bytes"] = double(anchor);
}

void BM_Inflate(benchmark::State& state) {
  const std::string packed = gzip_with_stream(mixed_data());
  const std::string packed_by_zlib = gzip_with_zlib(mixed_data());
  std::string out(mixed_data().size(), '\0');
  if (!gunzip_with_stream(packed, out) || out != mixed_data()) {
    state.SkipWithError("the data did not come back whole");
    return;
  }
  qr::bench::run_beside_anchor(
      state, "bytes", double(out.size()), "zlib", rounds,
      [&] { return gunzip_with_stream(packed, out); },
      [&] { return gunzip_with_zlib(packed_by_zlib, out); });
}

BENCHMARK(BM_Compress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressSmallMembers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateSmallMembers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
