# removal_helper.exe: fake clients and file holders for the removal tests; it sits next to
# win_tests.exe. FerovaneClient.exe: the sample client, shipped as the sample package's launcher.
fero_add_test_program(removal_helper "${CMAKE_SOURCE_DIR}/src/removal/test_helper/removal_helper.cpp" shell32 user32)

if(FERO_WINDOWS)
  add_executable(FerovaneClient WIN32
    "${CMAKE_SOURCE_DIR}/src/client/ferovane_client.cpp"
    "${CMAKE_SOURCE_DIR}/src/client/install_record_reader.cpp")
  target_link_libraries(FerovaneClient PRIVATE fero)
  target_link_options(FerovaneClient PRIVATE -municode -mwindows)
  if(TARGET win_tests)
    add_dependencies(win_tests FerovaneClient)
  endif()
endif()
