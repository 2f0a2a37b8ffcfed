# The Transfer dialog's throughput beside the headless run, both into new SQLite databases, and
# the response time of Abort.
if(TARGET zal_ui)
  # The Qt targets that the program's linked resources name are imported in this folder too.
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp)
  set_target_properties(gui_bench PROPERTIES AUTOMOC ON)
  target_link_libraries(gui_bench PRIVATE zal_ui zal_cvsdb zal_testing fmt::fmt)
endif()
