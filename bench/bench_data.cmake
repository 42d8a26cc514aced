# Data layer: rowset reading, sorting and locating, each against its baseline.
zn_add_bench(bench_data SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_data.cpp LIBS data pugixml::pugixml SQLite::SQLite3)
