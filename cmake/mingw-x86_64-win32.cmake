# The shipped programs: the same target with the compilers of the Windows thread model, whose
# C++ runtime needs no POSIX thread library. Test programs (GoogleTest needs the POSIX model's
# std::mutex) are built with mingw-x86_64.cmake.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake")
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
