qr_benchmark(readers_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/readers_bench.cpp
  LIBS qr_foundation qr_platform_registry qr_devices_scsi
  ARGS --benchmark_filter=/10000$)
