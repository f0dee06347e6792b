#include "app/entry.h"

#include <gc.h>
#include <windows.h>

namespace fero {

int runInstaller() {
  GC_INIT();
  return 400;
}

}  // namespace fero
