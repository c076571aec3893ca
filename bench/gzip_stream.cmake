qr_benchmark(gzip_stream_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gzip_stream_bench.cpp
             LIBS qr_foundation)
