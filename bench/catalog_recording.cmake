qr_benchmark(catalog_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_recording.cpp
             LIBS QrCatalog)
