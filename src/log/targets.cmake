# crash_probe.exe: fails on purpose so the crash handler's tests can check its report.
fero_add_test_program(crash_probe "${CMAKE_SOURCE_DIR}/src/log/crash_probe/crash_probe.cpp" fero)
