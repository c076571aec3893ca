qr_benchmark(selection_tree
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/selection_tree.cpp
          ${CMAKE_SOURCE_DIR}/platform/xbase/tests/system_tables.cpp
  LIBS QrSelection qr_platform_xbase qr_platform_fs qr_foundation)
