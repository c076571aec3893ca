// The properties record, written once per file by a backup and read once per file by a restore
// and a verify: writing it, reading it with the direct scanner and with the XML reader, and the
// local-time conversion each of its three stamps goes through. Run with TZ unset to see what the
// zone file costs a conversion that asks the C library's mktime each time.

#include <benchmark/benchmark.h>

#include "engine/bundle/properties_record.h"
#include "foundation/datetime.h"
#include "foundation/file_info.h"

namespace {

qr::file_info sample() {
  qr::file_info info(u"quarterly report & notes (final).docx");
  info.size = qr::bigint(uint64_t(123456));
  info.compressed_size = info.size;
  info.acl_size = 96;
  info.attributes = 0x20;
  info.created.set_filetime(133800000000000000);
  info.accessed.set_filetime(134101230151234567);
  info.modified.set_filetime(134101230000000000);
  return info;
}

void properties_write(benchmark::State& state) {
  const qr::file_info info = sample();
  qr::unistr text;
  for (auto _ : state) {
    qr::bundle::properties_write(info, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(properties_write);

void properties_read(benchmark::State& state) {
  qr::unistr text;
  qr::bundle::properties_write(sample(), text);
  qr::file_info info;
  for (auto _ : state) benchmark::DoNotOptimize(qr::bundle::properties_read(text, info));
}
BENCHMARK(properties_read);

void properties_read_xml(benchmark::State& state) {
  qr::unistr text;
  qr::bundle::properties_write(sample(), text);
  qr::file_info info;
  for (auto _ : state) benchmark::DoNotOptimize(qr::bundle::properties_read_xml(text, info));
}
BENCHMARK(properties_read_xml);

// Local times a few hours apart, as the stamps of one tree are.
void datetime_set(benchmark::State& state) {
  qr::datetime t;
  int i = 0;
  for (auto _ : state) {
    t.set(2026, 6, 14, 10 + i % 3, i % 60, i % 60);
    benchmark::DoNotOptimize(t.time_value());
    ++i;
  }
}
BENCHMARK(datetime_set);

}  // namespace

BENCHMARK_MAIN();
