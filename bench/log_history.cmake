qr_benchmark(log_history SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_history_bench.cpp
             LIBS qr_desktop_app)
