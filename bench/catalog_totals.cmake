qr_benchmark(catalog_totals SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_totals.cpp LIBS QrCatalog)
