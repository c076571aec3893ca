qr_benchmark(selection_tree
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/selection_tree.cpp
  LIBS QrSelection qr_platform_fs qr_foundation)
