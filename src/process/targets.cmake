# fero_test_child.exe: started by the process tests (exit codes, sleeping children, the
# environment and working directory they receive). It sits next to win_tests.exe.
fero_add_test_program(fero_test_child "${CMAKE_SOURCE_DIR}/src/process/test_child/test_child.cpp" shell32)
