qr_benchmark(iso_image_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/iso_image_bench.cpp
             LIBS qr_disc_image)
