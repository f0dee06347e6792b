# setupwinbase-stub.exe: the installer without its package. setupwinbase.exe: a copy of the stub
# with the package of FERO_PACKAGE_DIR written into it by the package builder's make-installer,
# the way a release engineer makes an installer from a prebuilt stub, so one code path makes
# every installer. With FERO_DIST_DIR, the stub is stripped into that folder and the installer
# there is assembled from that stub: the pair that ships.
option(FERO_PLAIN_PAYLOAD "Carry the payload uncompressed (resource 10700) instead of compressed (10701)" OFF)
if(FERO_WINDOWS)
  add_executable(setupwinbase-stub WIN32
    "${CMAKE_SOURCE_DIR}/src/app/main_win.cpp"
    "${CMAKE_SOURCE_DIR}/src/app/setupwinbase.rc")
  target_link_libraries(setupwinbase-stub PRIVATE fero)
  set_source_files_properties("${CMAKE_SOURCE_DIR}/src/app/setupwinbase.rc" PROPERTIES OBJECT_DEPENDS
                              "${CMAKE_SOURCE_DIR}/src/app/setupwinbase.ico;${CMAKE_SOURCE_DIR}/src/app/setupwinbase.manifest")
  # Sections lie 512 bytes apart in the file, not a page: 20 KB less to download. The package
  # builder starts the resource section on a page, so that a loader that maps files itself
  # (Wine) still maps the payload straight from the file instead of reading all of it into
  # private memory when the program starts.
  # No link time stamp in the header: two builds of the same sources give the same stub.
  target_link_options(setupwinbase-stub PRIVATE -municode -mwindows -Wl,--file-alignment,0x200
                      -Wl,--no-insert-timestamp)

  set(installer "${CMAKE_BINARY_DIR}/setupwinbase.exe")
  set(installer_outputs "${installer}")
  if(FERO_PACKAGER)
    # The linker marks the resource section writable; the payload in it must not be (the
    # collector would scan it as a root).
    add_custom_command(TARGET setupwinbase-stub POST_BUILD
      COMMAND "${FERO_PACKAGER}" protect $<TARGET_FILE:setupwinbase-stub>)
    # The sample client is built from this tree and replaces the package's launcher file,
    # stripped as everything that ships is. With FERO_DIST_DIR it is written there too, beside
    # the stub, for release engineers who make installers of the sample package.
    set(FERO_CLIENT_PAYLOAD_ARGS)
    set(FERO_CLIENT_PAYLOAD_DEPENDS)
    if(TARGET FerovaneClient)
      set(client "${CMAKE_BINARY_DIR}/stripped/FerovaneClient.exe")
      set(client_commands COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/stripped"
                          COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                                  ${CMAKE_STRIP} -o "${client}" $<TARGET_FILE:FerovaneClient>)
      set(client_outputs "${client}")
      if(FERO_DIST_DIR)
        list(APPEND client_commands COMMAND ${CMAKE_COMMAND} -E make_directory "${FERO_DIST_DIR}"
                                    COMMAND ${CMAKE_COMMAND} -E copy "${client}" "${FERO_DIST_DIR}/FerovaneClient.exe")
        list(APPEND client_outputs "${FERO_DIST_DIR}/FerovaneClient.exe")
      endif()
      add_custom_command(OUTPUT ${client_outputs} ${client_commands} DEPENDS FerovaneClient
        COMMENT "Stripping the sample client")
      add_custom_target(stripped_client DEPENDS ${client_outputs})
      set(FERO_CLIENT_PAYLOAD_ARGS --payload-file "FerovaneClient.exe=${client}")
      set(FERO_CLIENT_PAYLOAD_DEPENDS stripped_client "${client}")
    endif()
    file(GLOB_RECURSE FERO_PACKAGE_INPUTS CONFIGURE_DEPENDS "${FERO_PACKAGE_DIR}/*")
    set(FERO_PAYLOAD_FORM_ARGS)
    if(FERO_PLAIN_PAYLOAD)
      set(FERO_PAYLOAD_FORM_ARGS --plain)
    endif()
    # fero_make_installer(out stub stub_dependency [builder options...]): out is the stub with the
    # package written in, its payload in the build's form unless the options say otherwise.
    function(fero_make_installer out stub stub_dependency)
      set(form_args ${FERO_PAYLOAD_FORM_ARGS})
      if(ARGN)
        set(form_args ${ARGN})
      endif()
      add_custom_command(
        OUTPUT "${out}"
        COMMAND "${FERO_PACKAGER}" make-installer --stub "${stub}" --package "${FERO_PACKAGE_DIR}" --out "${out}"
                ${form_args} ${FERO_CLIENT_PAYLOAD_ARGS}
        DEPENDS ${stub_dependency} ${FERO_PACKAGE_INPUTS} "${FERO_PACKAGER}" ${FERO_CLIENT_PAYLOAD_DEPENDS}
        COMMENT "Making ${out} from ${FERO_PACKAGE_DIR}")
    endfunction()
    fero_make_installer("${installer}" $<TARGET_FILE:setupwinbase-stub> setupwinbase-stub)
    if(FERO_DIST_DIR)
      set(dist_stub "${FERO_DIST_DIR}/setupwinbase-stub.exe")
      add_custom_command(
        OUTPUT "${dist_stub}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${FERO_DIST_DIR}"
        # The shipped stub carries no debug information; strip writes the section flags anew, and
        # the time stamp that SOURCE_DATE_EPOCH gives it (as the link does, none), not the time.
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP} -o "${dist_stub}" $<TARGET_FILE:setupwinbase-stub>
        COMMAND "${FERO_PACKAGER}" protect "${dist_stub}"
        DEPENDS setupwinbase-stub "${FERO_PACKAGER}"
        COMMENT "Writing the shipped stub ${dist_stub}")
      fero_make_installer("${FERO_DIST_DIR}/setupwinbase.exe" "${dist_stub}" "${dist_stub}")
      list(APPEND installer_outputs "${dist_stub}" "${FERO_DIST_DIR}/setupwinbase.exe")
    endif()
    # setupwinbase_plain.exe: the same installer with its payload in the plain form (resource
    # 10700), made from the same stub, for the tests that compare the two forms and for the
    # benchmarks. Built on request.
    if(FERO_DIST_DIR)
      set(FERO_PLAIN_INSTALLER_FILE "${FERO_DIST_DIR}/setupwinbase_plain.exe")
      fero_make_installer("${FERO_PLAIN_INSTALLER_FILE}" "${dist_stub}" "${dist_stub}" --plain)
    else()
      set(FERO_PLAIN_INSTALLER_FILE "${CMAKE_BINARY_DIR}/setupwinbase_plain.exe")
      fero_make_installer("${FERO_PLAIN_INSTALLER_FILE}" $<TARGET_FILE:setupwinbase-stub> setupwinbase-stub --plain)
    endif()
    add_custom_target(setupwinbase_plain DEPENDS "${FERO_PLAIN_INSTALLER_FILE}")
  else()
    # Without a package builder the installer carries no package and reports that when run.
    add_custom_command(OUTPUT "${installer}"
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:setupwinbase-stub> "${installer}"
      DEPENDS setupwinbase-stub)
  endif()
  add_custom_target(setupwinbase ALL DEPENDS ${installer_outputs})
  set(FERO_INSTALLER_FILE "${installer}")
endif()

# fero_relaunch_child.exe: stands in for the installer in the relaunch tests.
fero_add_test_program(fero_relaunch_child "${CMAKE_SOURCE_DIR}/src/app/relaunch_child/relaunch_child.cpp")
