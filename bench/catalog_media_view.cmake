qr_benchmark(catalog_media_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_media_view.cpp
             LIBS QrCatalog)
