# The list frame: painting, refresh with a kept selection, select all, Shift ranges and the idle
# update, each against the number of rows and beside its baseline.
if(TARGET znmodule)
  zn_add_bench(bench_listframe SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_listframe.cpp LIBS znmodule)
endif()
