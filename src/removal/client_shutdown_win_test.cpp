#include "removal/client_shutdown_win.h"

#include <gtest/gtest.h>

#include "removal/client_names.h"
#include "removal/named_mutex_win.h"
#include "removal/removal_test_support.h"

namespace fero {
namespace {

// Short limits keep the forced phase quick; a client that quits ends the polite phase early.
ShutdownTiming quickTiming() {
  ShutdownTiming timing;
  timing.politePhaseMillis = 1500;
  timing.windowSearchAttempts = 3;
  timing.windowSearchPauseMillis = 50;
  timing.cyclePauseMillis = 100;
  return timing;
}

constexpr DWORD kQuitOnRequestExitCode = 7;

// The fake clients run from here, so this is the directory being cleaned for them.
FilePath helperDirectory() { return *helperProgram().parent(); }

TEST(ClientShutdownTest, NothingRunningSendsAndTerminatesNothing) {
  LogCapture capture;
  stopRunningClient(u"RMTNONE", helperDirectory(), quickTiming());
  EXPECT_EQ(capture.count(u"No old program running; we continue"), 1);
  EXPECT_FALSE(capture.has(u"Searches for a main window"));
  EXPECT_FALSE(capture.has(u"Will try to kill everybody else the hard way."));
}

// With the real limits: a client that quits on the request ends the polite phase at once.
TEST(ClientShutdownTest, ClientThatQuitsOnTheFirstRequestIsNotTerminated) {
  HelperProcess client(helperProgram(), {u"client", u"RMTQUIT", u"EVENT"});
  LogCapture capture;
  stopRunningClient(u"RMTQUIT", helperDirectory());
  EXPECT_EQ(client.exitCode(), kQuitOnRequestExitCode);
  EXPECT_TRUE(capture.has(u"Sends a wm_command message to "));
  EXPECT_EQ(capture.count(u"No old program running; we continue"), 1);
  EXPECT_FALSE(capture.has(u"Will try to kill everybody else the hard way."));
}

TEST(ClientShutdownTest, ClientThatIgnoresTheRequestIsTerminatedAfterTheDeadline) {
  HelperProcess client(helperProgram(), {u"client", u"RMTIGNORE", u"EVENT", u"ignore"});
  LogCapture capture;
  stopRunningClient(u"RMTIGNORE", helperDirectory(), quickTiming());
  EXPECT_EQ(client.exitCode(), 0u);
  EXPECT_GE(capture.count(u"Sends a wm_command message to "), 1);
  EXPECT_TRUE(capture.has(u"Will try to kill everybody else the hard way."));
  EXPECT_EQ(capture.count(u"Will try to kill process " + toDecimal(client.id())), 1);
  EXPECT_FALSE(capture.has(u"No old program running"));
}

TEST(ClientShutdownTest, RunningMutexWithoutWindowSendsNothingAndEndsInTheForcedPhase) {
  HelperProcess client(helperProgram(), {u"client", u"RMTNOWIN", u"EVENT", u"nowindow"});
  LogCapture capture;
  stopRunningClient(u"RMTNOWIN", helperDirectory(), quickTiming());
  EXPECT_EQ(client.exitCode(), 0u);
  EXPECT_GE(capture.count(u"Searches for a main window"), 1);
  EXPECT_FALSE(capture.has(u"Sends a wm_command message to "));
  EXPECT_EQ(capture.count(u"Will try to kill process " + toDecimal(client.id())), 1);
}

// Only processes of the group that carry the per-process marker may be terminated, and never
// the installer itself.
TEST(ClientShutdownTest, OtherGroupsUnmarkedProcessesAndTheInstallerSurvive) {
  HelperProcess otherGroup(helperProgram(), {u"client", u"RMTOTHER", u"EVENT", u"ignore"});
  HelperProcess unmarked(helperProgram(), {u"client", u"RMTKEEP", u"EVENT", u"ignore", u"nopid"});
  MutexHandle ownMarker = createNamedMutex(processMutexName(processMutexPrefix(u"RMTKEEP"), GetCurrentProcessId())).handle;
  LogCapture capture;
  stopRunningClient(u"RMTKEEP", helperDirectory(), quickTiming());
  EXPECT_TRUE(otherGroup.running());
  EXPECT_TRUE(unmarked.running());
  EXPECT_TRUE(capture.has(u"Will try to kill everybody else the hard way."));
  EXPECT_FALSE(capture.has(u"Will try to kill process "));
  EXPECT_EQ(capture.count(u"Did not find anyone to kill"), 1);
}

TEST(ClientShutdownTest, KillsEveryMarkedProcessOfTheGroup) {
  HelperProcess first(helperProgram(), {u"client", u"RMTMANY", u"EVENT", u"ignore", u"nowindow"});
  HelperProcess second(helperProgram(), {u"client", u"RMTMANY", u"EVENT", u"ignore", u"nowindow"});
  LogCapture capture;
  EXPECT_TRUE(killClientProcesses(processMutexPrefix(u"RMTMANY"), helperDirectory(), quickTiming()));
  EXPECT_EQ(first.exitCode(), 0u);
  EXPECT_EQ(second.exitCode(), 0u);
  EXPECT_FALSE(capture.has(u"Got a timeout"));
  EXPECT_FALSE(capture.has(u"Did not find anyone to kill"));
}

// Any program can create the running mutex and a per-process marker for another process's id.
// Only a marked process whose program lies in the directory being cleaned is terminated; the
// decoy elsewhere survives, and the run says why.
TEST(ClientShutdownTest, AMarkedProcessOutsideTheDirectoryBeingCleanedSurvives) {
  ScratchDirectory installDir(u"FerovaneShutdown");
  FilePath installedCopy = installDir.path().join(u"removal_helper.exe");
  ASSERT_TRUE(CopyFileW(wide(helperProgram().text()), wide(installedCopy.text()), FALSE));
  HelperProcess decoy(helperProgram(), {u"run", u"EVENT"});
  HelperProcess faker(helperProgram(), {u"mark", u"RMTDECOY", toDecimal(decoy.id()), u"EVENT"});
  HelperProcess client(installedCopy, {u"client", u"RMTDECOY", u"EVENT", u"ignore", u"nowindow"});
  LogCapture capture;
  stopRunningClient(u"RMTDECOY", installDir.path(), quickTiming());
  EXPECT_EQ(client.exitCode(), 0u) << "the marked client in the directory is terminated";
  EXPECT_TRUE(decoy.running());
  EXPECT_TRUE(faker.running());
  std::vector<std::u16string> warnings;
  for (const CapturedLine& line : capture.all()) {
    if (line.level == kLogWarning) warnings.push_back(line.text);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], u"Process " + toDecimal(decoy.id()) + u" carries the marker FerovaneClientPidRMTDECOY" +
                             toDecimal(decoy.id()) + u" but runs " + helperProgram().text() +
                             u", which is not below " + installDir.path().text() + u"; it is left alone");
}

TEST(InstallLockTest, SecondInstallerFindsTheLockUntilTheFirstEnds) {
  LogCapture capture;
  {
    HelperProcess firstInstaller(helperProgram(), {u"lock", u"RMTLOCK", u"EVENT"});
    EXPECT_FALSE(acquireInstallLock(u"RMTLOCK"));
    EXPECT_EQ(capture.count(u"The semaphore FerovaneClientUninstallRMTLOCK already exists, so we seem to be "
                            u"uninstalling already"),
              1);
    EXPECT_TRUE(acquireInstallLock(u"RMTLOCKOTHER"));
  }
  MutexHandle lock = acquireInstallLock(u"RMTLOCK");
  EXPECT_TRUE(lock);
  EXPECT_FALSE(acquireInstallLock(u"RMTLOCK"));
  EXPECT_EQ(capture.count(u"The semaphore"), 2);
}

TEST(NamedMutexTest, OpeningAMissingMutexGivesNoHandle) {
  EXPECT_FALSE(openNamedMutex(u"FerovaneRemovalTestMissingMutex", READ_CONTROL, false));
  CreatedMutex created = createNamedMutex(u"FerovaneRemovalTestMutex");
  EXPECT_FALSE(created.alreadyExisted);
  EXPECT_TRUE(namedMutexExists(u"FerovaneRemovalTestMutex"));
  EXPECT_TRUE(createNamedMutex(u"FerovaneRemovalTestMutex").alreadyExisted);
}

}  // namespace
}  // namespace fero
