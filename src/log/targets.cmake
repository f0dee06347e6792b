# crash_probe.exe: fails on purpose so the crash handler's tests can check its report.
if(FERO_WINDOWS)
  add_executable(crash_probe "${CMAKE_SOURCE_DIR}/src/log/crash_probe/crash_probe.cpp")
  target_link_libraries(crash_probe PRIVATE fero)
  target_link_options(crash_probe PRIVATE -mconsole)
  if(TARGET win_tests)
    add_dependencies(win_tests crash_probe)
  endif()
endif()
