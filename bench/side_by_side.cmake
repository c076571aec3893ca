qr_benchmark(side_by_side_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/side_by_side_bench.cpp
  LIBS qr_foundation)
