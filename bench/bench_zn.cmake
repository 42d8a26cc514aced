zn_add_bench(bench_zn SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_zn.cpp LIBS zn)
