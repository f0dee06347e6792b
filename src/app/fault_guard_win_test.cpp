/*
 * Checks that a guarded processor fault comes out as a ProcessorFault carrying its code and
 * address, that the destructors of the faulting frames still run, that the guard works again after
 * a fault, and that ordinary errors pass through unchanged.
 */
#include "app/fault_guard.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace fero {
namespace {

// The volatile pointer and zero stop the compiler from folding the faults away, so the faulting
// instructions really run.
volatile int* volatile gNowhere = nullptr;
volatile int gZero = 0;

// noinline keeps each fault inside its own function in this program's image, where the handler
// accepts it.
__attribute__((noinline)) int readNowhere() { return *gNowhere; }
__attribute__((noinline)) int divideByZero() { return 7 / gZero; }
__attribute__((noinline)) int writeNowhere() {
  *gNowhere = 1;
  return 0;
}

struct FaultCase {
  const char* name;
  int (*body)();
  std::uint32_t code;
};

TEST(FaultGuardTest, FaultsInsideTheGuardBecomeErrors) {
  const FaultCase cases[] = {
      {"read", readNowhere, EXCEPTION_ACCESS_VIOLATION},
      {"write", writeNowhere, EXCEPTION_ACCESS_VIOLATION},
      {"divide", divideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      runWithFaultHandling(true, c.body);
      ADD_FAILURE() << "no error";
    } catch (const ProcessorFault& fault) {
      EXPECT_EQ(fault.code(), c.code);
      EXPECT_NE(fault.address(), 0u);
      EXPECT_FALSE(fault.message().empty());
    }
  }
}

struct Marker {
  bool* destroyed;
  ~Marker() { *destroyed = true; }
};

__attribute__((noinline)) int faultWithLocal(bool* destroyed) {
  Marker marker{destroyed};
  // The marker is read after the call, which keeps it alive across the fault; its destructor can
  // then only have run during unwinding from the fault.
  return readNowhere() + (marker.destroyed != nullptr ? 1 : 0);
}

TEST(FaultGuardTest, CleanupsOfTheFaultingFramesRun) {
  bool destroyed = false;
  EXPECT_THROW(runWithFaultHandling(true, [&] { return faultWithLocal(&destroyed); }), ProcessorFault);
  EXPECT_TRUE(destroyed);
}

TEST(FaultGuardTest, TheGuardCanBeUsedAgainAfterAFault) {
  // Three faults in a row: each one must clear the redirection state, or the next fault would fall
  // through to the crash handler.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(runWithFaultHandling(true, readNowhere), ProcessorFault);
  EXPECT_EQ(runWithFaultHandling(true, [] { return 42; }), 42);
}

TEST(FaultGuardTest, OrdinaryErrorsPassThroughUnchanged) {
  EXPECT_THROW(runWithFaultHandling(true, []() -> int { throw DataError(u"bad"); }), DataError);
}

}  // namespace
}  // namespace fero
