find_package(SQLite3 REQUIRED)
qr_benchmark(catalog_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalog_recording.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sqlite_tables.cpp
          ${CMAKE_SOURCE_DIR}/platform/xbase/tests/system_tables.cpp
  LIBS QrCatalog qr_platform_xbase qr_platform_registry SQLite::SQLite3)
