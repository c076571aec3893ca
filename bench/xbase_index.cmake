find_package(SQLite3 REQUIRED)
qr_benchmark(xbase_index
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xbase_index.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/sqlite_file_table.cpp
          ${CMAKE_SOURCE_DIR}/platform/xbase/tests/system_tables.cpp
  LIBS qr_platform_xbase SQLite::SQLite3)
