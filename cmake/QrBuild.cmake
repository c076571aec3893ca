# Build settings shared by every folder, and helpers that keep each folder's CMakeLists short.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wformat=2)

# The CI build fails on any warning (scripts/test.sh turns this on); a user's build keeps going
# on the warnings a newer compiler adds.
option(QR_WERROR "Treat every compiler warning as an error" OFF)
if(QR_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 at -O2 reports overlaps inside std::string's own copies that cannot happen (GCC bug
# 105329): silence only that check, only on that compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# Debug information is stored compressed: uncompressed, the test programs of a sanitized build
# take over five gigabytes, each carrying its own copy of the libraries' debug information, and
# a build machine with less free room fails at link time. Debuggers and the sanitizers' stack
# traces read the compressed sections as they are.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
# Relative relocations packed: the sanitizers' per-check records fill a program with them, a
# quarter of each test program's size written out one by one.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QR_LINKER_PACKS_RELOCATIONS)
if(QR_LINKER_PACKS_RELOCATIONS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

if(QR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (Clang only): every library and program is compiled with libFuzzer's coverage
# instrumentation and linked with its runtime (without its main), so that a fuzz target is
# guided by the branches of the readers it tests, not only by those of its own file; the
# targets themselves link libFuzzer with its main (tools/fuzz).
option(QR_FUZZ "Instrument everything for libFuzzer and link the fuzz targets with it (Clang only)" OFF)
if(QR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Every include names its folder: #include "foundation/unistr.h".
include_directories(${CMAKE_SOURCE_DIR})

# A static, position-independent library whose symbols stay hidden, so that the engine and
# each plug-in can carry their own copy without the copies colliding.
function(qr_static_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A test program; each test case becomes a CTest test carrying the folder's label.
# Usage: qr_tests(<target> LABEL <label> SOURCES <files...> LIBS <targets...>)
# The cases are listed when the program is linked (POST_BUILD), beside the rest of the build:
# listed when ctest starts, the programs of a fresh build run one after another before any
# test does, two minutes of a loaded machine.
function(qr_tests target)
  if(NOT QR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE POST_BUILD
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_LABEL}:"
    PROPERTIES LABELS ${T_LABEL})
endfunction()

# A library of platform/ built from every source of its folder, with its tests from tests/.
# Usage: qr_platform_module(<name> [LIBS <targets...>])
function(qr_platform_module name)
  cmake_parse_arguments(M "" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  qr_static_library(qr_platform_${name} ${sources})
  target_link_libraries(qr_platform_${name} PUBLIC ${M_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    qr_tests(platform_${name}_tests LABEL platform SOURCES ${tests}
             LIBS qr_platform_${name} ${M_TEST_LIBS})
  endif()
endfunction()
