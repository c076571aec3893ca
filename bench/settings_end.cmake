qr_benchmark(settings_end SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_end_bench.cpp
             LIBS qr_desktop_app)
