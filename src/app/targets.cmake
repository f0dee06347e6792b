# setupwinbase.exe: the installer, with the package resources of FERO_PACKAGE_DIR embedded.
option(FERO_PLAIN_PAYLOAD "Embed the payload uncompressed (resource 10700) instead of compressed (10701)" OFF)
if(FERO_WINDOWS)
  set(package_rc "${CMAKE_BINARY_DIR}/package/package.rc")
  if(FERO_PACKAGER)
    # The builder writes the resources and the script that embeds them.
    set(payload_args)
    set(payload_file payload.zst)
    if(FERO_PLAIN_PAYLOAD)
      set(payload_args --plain)
      set(payload_file payload.bin)
    endif()
    # The sample client is built from this tree and replaces the package's launcher file.
    set(client_args)
    set(client_deps)
    if(TARGET FerovaneClient)
      set(client_args --payload-file "FerovaneClient.exe=$<TARGET_FILE:FerovaneClient>")
      set(client_deps FerovaneClient)
    endif()
    file(GLOB_RECURSE package_inputs CONFIGURE_DEPENDS "${FERO_PACKAGE_DIR}/*")
    add_custom_command(
      OUTPUT "${package_rc}" "${CMAKE_BINARY_DIR}/package/config.bin" "${CMAKE_BINARY_DIR}/package/${payload_file}"
      COMMAND "${FERO_PACKAGER}" build "${FERO_PACKAGE_DIR}" --out "${CMAKE_BINARY_DIR}/package"
              ${payload_args} ${client_args}
      DEPENDS ${package_inputs} "${FERO_PACKAGER}" ${client_deps}
      COMMENT "Building the package resources from ${FERO_PACKAGE_DIR}")
  else()
    # Without a package builder the installer carries no package and reports that when run.
    set(package_rc)
  endif()

  add_executable(setupwinbase WIN32
    "${CMAKE_SOURCE_DIR}/src/app/main_win.cpp"
    "${CMAKE_SOURCE_DIR}/src/app/setupwinbase.rc"
    "${package_rc}")
  target_link_libraries(setupwinbase PRIVATE fero)
  # Sections start on page boundaries in the file as in memory, so that a loader that maps
  # files itself (Wine) can map the payload straight from the file instead of reading all of it
  # into private memory when the program starts.
  target_link_options(setupwinbase PRIVATE -municode -mwindows -Wl,--file-alignment,0x1000)
  if(FERO_PACKAGER)
    # The linker marks the resource section writable; the payload in it must not be (the
    # collector would scan it as a root).
    add_custom_command(TARGET setupwinbase POST_BUILD
      COMMAND "${FERO_PACKAGER}" protect $<TARGET_FILE:setupwinbase>)
  endif()
  if(FERO_DIST_DIR)
    add_custom_command(TARGET setupwinbase POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "${FERO_DIST_DIR}"
      # The shipped copy carries no debug information.
      COMMAND ${CMAKE_STRIP} -o "${FERO_DIST_DIR}/setupwinbase.exe" $<TARGET_FILE:setupwinbase>)
    if(FERO_PACKAGER)
      # strip writes the section flags anew.
      add_custom_command(TARGET setupwinbase POST_BUILD
        COMMAND "${FERO_PACKAGER}" protect "${FERO_DIST_DIR}/setupwinbase.exe")
    endif()
  endif()
endif()

# fero_relaunch_child.exe: stands in for the installer in the relaunch tests.
fero_add_test_program(fero_relaunch_child "${CMAKE_SOURCE_DIR}/src/app/relaunch_child/relaunch_child.cpp")
