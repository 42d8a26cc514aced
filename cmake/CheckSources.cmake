# Fails when a folder that holds a source some target lists also holds a .cpp that no target lists,
# so that a file put in a folder and forgotten in its CMakeLists.txt stops the build instead of
# quietly staying out of it. Included at the end of the configure step with ZN_LISTED_FOLDERS and
# ZN_LISTED_SOURCES set, and run in every build (cmake -DLISTED=<file> -P CheckSources.cmake).
if(DEFINED LISTED)
  cmake_policy(VERSION 3.25)
  include(${LISTED})
endif()
set(unlisted)
foreach(folder IN LISTS ZN_LISTED_FOLDERS)
  file(GLOB found ${folder}/*.cpp ${folder}/*.c)
  foreach(file IN LISTS found)
    if(NOT file IN_LIST ZN_LISTED_SOURCES)
      list(APPEND unlisted ${file})
    endif()
  endforeach()
endforeach()
if(unlisted)
  list(JOIN unlisted "\n  " text)
  message(FATAL_ERROR "No target lists these sources; add each to its folder's CMakeLists.txt:\n  ${text}")
endif()
