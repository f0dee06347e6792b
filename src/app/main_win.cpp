#include <windows.h>

#include <cstdlib>
#include <exception>

#include "app/entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return fero::runInstaller(); }

// The runtime's default terminate handler prints the type of the escaping exception, demangled,
// to standard error, which a GUI program does not have; the crash handler has reported the error
// before it gets here. Defined here, the library's handler and its demangler stay out of the
// program.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
