# fero_test_child.exe: started by the process tests (exit codes, sleeping children, the
# environment and working directory they receive). It sits next to win_tests.exe.
if(FERO_WINDOWS)
  add_executable(fero_test_child "${CMAKE_SOURCE_DIR}/src/process/test_child/test_child.cpp")
  target_link_libraries(fero_test_child PRIVATE shell32)
  target_link_options(fero_test_child PRIVATE -mconsole)
  if(TARGET win_tests)
    add_dependencies(win_tests fero_test_child)
  endif()
endif()
