# wxWidgets for the desktop programs, and nothing else: only targets that link `qr_wx` see a
# wx header or library.
#
# QR_DESKTOP chooses: ON requires wxWidgets 3.2 (GTK 3), OFF builds no window, AUTO (the
# default) builds the windows when wxWidgets is found. QR_WITH_WX tells the desktop folders
# what was chosen; what needs no window (records, script writers, option files, parsers) is
# built and tested either way.

set(QR_DESKTOP AUTO CACHE STRING "Build the desktop programs' windows: ON, OFF or AUTO")
set_property(CACHE QR_DESKTOP PROPERTY STRINGS ON OFF AUTO)

set(QR_WITH_WX OFF)
# The desktop programs start one another from their own folder, so the build puts them in
# one folder too.
set(QR_PROGRAM_DIR ${CMAKE_BINARY_DIR}/programs)
if(NOT QR_DESKTOP STREQUAL "OFF")
  if(QR_DESKTOP STREQUAL "ON")
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS html core base)
  else()
    find_package(wxWidgets 3.2 QUIET COMPONENTS html core base)
  endif()
  if(wxWidgets_FOUND)
    set(QR_WITH_WX ON)
    # wx-config gives its definitions as -D options and may add compile flags of its own.
    set(wx_definitions ${wxWidgets_DEFINITIONS})
    list(TRANSFORM wx_definitions REPLACE "^-D" "")
    separate_arguments(wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
    add_library(qr_wx INTERFACE)
    # SYSTEM: the toolkit's headers are not ours to warn about.
    target_include_directories(qr_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(qr_wx INTERFACE ${wx_definitions})
    target_compile_options(qr_wx INTERFACE ${wx_flags})
    target_link_libraries(qr_wx INTERFACE ${wxWidgets_LIBRARIES})
  else()
    message(STATUS "wxWidgets 3.2 not found: the desktop programs' windows are not built")
  endif()
endif()

# Window tests. The harness (desktop/harness/harness.sh) starts Xvfb, trayer, a private
# dbus-daemon and the real QrHost with emulated devices. ctest starts QR_GUI_HARNESSES of them
# as a fixture, one state folder each (gui-harness/0, gui-harness/1, ...), and stops them
# after the last window test. A window test takes one harness for itself: ctest hands them out
# as the resource "gui_harness" when it runs with the resource file
# gui-harness/resources.json (scripts/test.sh passes it), so window tests run side by side,
# each alone on its display and service; without that file run_in_harness.sh takes the first
# free harness under a lock.
#
# A folder registers a window test program with
#   qr_gui_test(<target> LABEL <desktop|monitor|tapeconf> SOURCES <files...> LIBS <targets...>
#               [TIMEOUT <seconds>] [COST <weight>])
# (TIMEOUT: each case's limit, 600 s unless given: a case waits for the windows, rows and
# files it needs, which a loaded machine can make slow; the limit only ends a test that hangs.
# COST: ctest's weight for the order it starts tests in; a program of long cases gives a high
# one so they start first.)
#   qr_gui_test(<target> MEMBER ...) runs the program's cases as a member of "quorkeeper"
# against the installed system instead (harness.sh member: the build installed into a
# prefix, the service started as root with its plug-ins on a bus with the system bus's rules);
# there is one such harness, made by a fixture of its own only when such a case runs, and its
# cases run one at a time. Their ctest names begin "<label>:member:".
# Each GoogleTest case becomes a ctest test carrying the label. The program links wx and the
# harness's helpers (desktop/harness/gui_probe.h: find a window by title, find the tray's
# icons, answer a message box, read a table with dbfread; desktop/harness/wx_session.h: wx in
# the test's own process, with a loop to pump while waiting) and runs with its harness's
# environment: DISPLAY, QR_BUS_ADDRESS (the private bus), QR_HOME, QR_REGISTRY_ROOT,
# QR_OBJECT_NAMESPACE, QR_DRIVES (C: the harness's drive folder, E: the emulated writer, R: a
# removable drive without its medium),
# QR_SCSI_DEVICES (tape drive 0:3:0 in changer 0:3:1), XDG_STATE_HOME (the user's state folder,
# on C:) and QR_HARNESS_STATE (the state folder, where qrhost.log is). LeakSanitizer takes
# desktop/harness/lsan_gui.supp, which suppresses only the toolkit's libraries. ctest -L <label>
# starts the fixture by itself.
set(QR_GUI_HARNESSES 4 CACHE STRING "How many window-test harnesses run side by side")
set(QR_GUI_STATE ${CMAKE_BINARY_DIR}/gui-harness)
set(QR_GUI_HARNESS ${CMAKE_SOURCE_DIR}/desktop/harness)
set(QR_GUI_MEMBER_STATE ${CMAKE_BINARY_DIR}/gui-member-harness)

# The fixture is defined once for the whole build, whichever folder registers the first window
# test.
function(qr_gui_harness_fixture)
  get_property(defined GLOBAL PROPERTY QR_GUI_FIXTURE_DEFINED)
  if(NOT QR_TESTS OR NOT QR_WITH_WX OR defined)
    return()
  endif()
  set_property(GLOBAL PROPERTY QR_GUI_FIXTURE_DEFINED TRUE)
  math(EXPR last "${QR_GUI_HARNESSES} - 1")
  set(slots "")
  foreach(i RANGE ${last})
    add_test(NAME qr_gui_harness_start_${i}
      COMMAND ${QR_GUI_HARNESS}/harness.sh start ${QR_GUI_STATE}/${i} $<TARGET_FILE:QrHost>
              $<TARGET_FILE_DIR:QrBurn>)
    add_test(NAME qr_gui_harness_stop_${i} COMMAND ${QR_GUI_HARNESS}/harness.sh stop
             ${QR_GUI_STATE}/${i})
    set_tests_properties(qr_gui_harness_start_${i} PROPERTIES FIXTURES_SETUP qr_gui_harness
      TIMEOUT 120)
    set_tests_properties(qr_gui_harness_stop_${i} PROPERTIES FIXTURES_CLEANUP qr_gui_harness)
    string(APPEND slots "{\"id\":\"${i}\",\"slots\":1},")
  endforeach()
  string(REGEX REPLACE ",$" "" slots "${slots}")
  file(WRITE ${QR_GUI_STATE}/resources.json
       "{\"version\":{\"major\":1,\"minor\":0},\"local\":[{\"gui_harness\":[${slots}]}]}\n")
endfunction()

# The member harness: one, in gui-member-harness/0.
function(qr_gui_member_harness_fixture)
  get_property(defined GLOBAL PROPERTY QR_GUI_MEMBER_FIXTURE_DEFINED)
  if(defined)
    return()
  endif()
  set_property(GLOBAL PROPERTY QR_GUI_MEMBER_FIXTURE_DEFINED TRUE)
  add_test(NAME qr_gui_member_harness_start
    COMMAND ${QR_GUI_HARNESS}/harness.sh member ${QR_GUI_MEMBER_STATE}/0 ${CMAKE_BINARY_DIR}
            $<TARGET_FILE_DIR:QrBurn>)
  add_test(NAME qr_gui_member_harness_stop
    COMMAND ${QR_GUI_HARNESS}/harness.sh stop ${QR_GUI_MEMBER_STATE}/0)
  # The install of the whole build is the slow part.
  set_tests_properties(qr_gui_member_harness_start PROPERTIES
    FIXTURES_SETUP qr_gui_member_harness RESOURCE_LOCK qr_gui_member_harness TIMEOUT 600)
  set_tests_properties(qr_gui_member_harness_stop PROPERTIES
    FIXTURES_CLEANUP qr_gui_member_harness RESOURCE_LOCK qr_gui_member_harness)
endfunction()

function(qr_gui_test target)
  if(NOT QR_TESTS OR NOT QR_WITH_WX)
    return()
  endif()
  cmake_parse_arguments(T "MEMBER" "LABEL;TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # ctest starts the costliest tests first when it has no timings of its own (a fresh clone), so
  # a long test that starts last does not keep the whole run waiting on it alone.
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  if(NOT T_MEMBER)
    qr_gui_harness_fixture()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} qr_gui_harness qr_wx GTest::gmock
                        GTest::gtest GTest::gtest_main)
  add_dependencies(${target} QrHost)
  if(T_MEMBER)
    qr_gui_member_harness_fixture()
    # The harness installs the whole system from this build.
    add_dependencies(${target} qrjob qrkernel QrCatalog QrPlanner QrBurn QrSelection
                     qr_platform_resources qr_platform_identity_epoch qr_platform_table_locks
                     bndosstate bndosfiles bndlegacy)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${QR_GUI_HARNESS}/run_in_harness.sh;${QR_GUI_MEMBER_STATE};1;${QR_GUI_HARNESS}/lsan_gui.supp")
    gtest_discover_tests(${target}
      DISCOVERY_MODE POST_BUILD
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${T_LABEL}:member:"
      PROPERTIES LABELS ${T_LABEL} FIXTURES_REQUIRED qr_gui_member_harness
                 RESOURCE_LOCK qr_gui_member_harness TIMEOUT ${T_TIMEOUT} COST ${T_COST})
    return()
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${QR_GUI_HARNESS}/run_in_harness.sh;${QR_GUI_STATE};${QR_GUI_HARNESSES};${QR_GUI_HARNESS}/lsan_gui.supp")
  gtest_discover_tests(${target}
    DISCOVERY_MODE POST_BUILD
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_LABEL}:"
    PROPERTIES LABELS ${T_LABEL} FIXTURES_REQUIRED qr_gui_harness
               RESOURCE_GROUPS gui_harness:1 TIMEOUT ${T_TIMEOUT} COST ${T_COST})
endfunction()
