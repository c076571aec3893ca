qr_benchmark(schedule_next_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/schedule_next_run.cpp
             LIBS qr_planner_objects)
