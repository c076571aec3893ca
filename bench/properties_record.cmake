qr_benchmark(properties_record_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/properties_record_bench.cpp
             LIBS qr_bundle_stream)
