#include "removal/client_shutdown_win.h"

#include <gtest/gtest.h>

#include <memory>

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

// The helper installed as a group's client program, in an installation directory of its own.
class InstalledClient {
 public:
  explicit InstalledClient(const std::u16string& group) : directory_(u"FerovaneShutdownInstalled") {
    program_ = directory_.path().join(u"FerovaneClient" + group + u".exe");
    EXPECT_TRUE(CopyFileW(wide(helperProgram().text()), wide(program_.text()), FALSE));
  }
  const FilePath& directory() const { return directory_.path(); }
  const FilePath& program() const { return program_; }

 private:
  ScratchDirectory directory_;
  FilePath program_;
};

std::vector<std::u16string> warningsOf(const LogCapture& capture) {
  std::vector<std::u16string> warnings;
  for (const CapturedLine& line : capture.all()) {
    if (line.level == kLogWarning) warnings.push_back(line.text);
  }
  return warnings;
}

TEST(ClientShutdownTest, NothingRunningSendsAndTerminatesNothing) {
  LogCapture capture;
  stopRunningClient(u"RMTNONE", helperDirectory(), {}, quickTiming());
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
  InstalledClient installed(u"RMTIGNORE");
  HelperProcess client(installed.program(), {u"client", u"RMTIGNORE", u"EVENT", u"ignore"});
  LogCapture capture;
  stopRunningClient(u"RMTIGNORE", installed.directory(), {}, quickTiming());
  EXPECT_EQ(client.exitCode(), 0u);
  EXPECT_GE(capture.count(u"Sends a wm_command message to "), 1);
  EXPECT_TRUE(capture.has(u"Will try to kill everybody else the hard way."));
  EXPECT_EQ(capture.count(u"Will try to kill process " + toDecimal(client.id())), 1);
  EXPECT_FALSE(capture.has(u"No old program running"));
}

TEST(ClientShutdownTest, RunningMutexWithoutWindowSendsNothingAndEndsInTheForcedPhase) {
  InstalledClient installed(u"RMTNOWIN");
  HelperProcess client(installed.program(), {u"client", u"RMTNOWIN", u"EVENT", u"nowindow"});
  LogCapture capture;
  stopRunningClient(u"RMTNOWIN", installed.directory(), {}, quickTiming());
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
  stopRunningClient(u"RMTKEEP", helperDirectory(), {}, quickTiming());
  EXPECT_TRUE(otherGroup.running());
  EXPECT_TRUE(unmarked.running());
  EXPECT_TRUE(capture.has(u"Will try to kill everybody else the hard way."));
  EXPECT_FALSE(capture.has(u"Will try to kill process "));
  EXPECT_EQ(capture.count(u"Did not find anyone to kill"), 1);
}

TEST(ClientShutdownTest, KillsEveryMarkedProcessOfTheGroup) {
  InstalledClient installed(u"RMTMANY");
  HelperProcess first(installed.program(), {u"client", u"RMTMANY", u"EVENT", u"ignore", u"nowindow"});
  HelperProcess second(installed.program(), {u"client", u"RMTMANY", u"EVENT", u"ignore", u"nowindow"});
  LogCapture capture;
  EXPECT_TRUE(killClientProcesses(processMutexPrefix(u"RMTMANY"), OwnPrograms::find(installed.directory(), u"RMTMANY"),
                                  quickTiming()));
  EXPECT_EQ(first.exitCode(), 0u);
  EXPECT_EQ(second.exitCode(), 0u);
  EXPECT_FALSE(capture.has(u"Got a timeout"));
  EXPECT_FALSE(capture.has(u"Did not find anyone to kill"));
}

// Any program can create the running mutex and a per-process marker for another process's id.
// Only a marked process that runs the client's program in the directory being cleaned is
// terminated; the decoy elsewhere survives, and the run says why.
TEST(ClientShutdownTest, AMarkedProcessOutsideTheDirectoryBeingCleanedSurvives) {
  InstalledClient installed(u"RMTDECOY");
  HelperProcess decoy(helperProgram(), {u"run", u"EVENT"});
  HelperProcess faker(helperProgram(), {u"mark", u"RMTDECOY", toDecimal(decoy.id()), u"EVENT"});
  HelperProcess client(installed.program(), {u"client", u"RMTDECOY", u"EVENT", u"ignore", u"nowindow"});
  LogCapture capture;
  stopRunningClient(u"RMTDECOY", installed.directory(), {}, quickTiming());
  EXPECT_EQ(client.exitCode(), 0u) << "the marked client in the directory is terminated";
  EXPECT_TRUE(decoy.running());
  EXPECT_TRUE(faker.running());
  EXPECT_EQ(warningsOf(capture),
            std::vector<std::u16string>{u"Process " + toDecimal(decoy.id()) + u" carries the marker FerovaneClientPidRMTDECOY" +
                                        toDecimal(decoy.id()) + u" but runs " + helperProgram().text() +
                                        u", which is none of the client's programs in " + installed.directory().text() +
                                        u"; it is left alone"});
}

// The decision is made on the file a process runs, not on the text of its name: the client's
// program reached by its short name is the client; a foreign program reached through a link in
// the installation directory, another program lying in it (as other programs' do when the
// installation directory is LocalLow itself) or below it, and a link at the client's program
// name are not.
TEST(ClientShutdownTest, ProcessesAreJudgedByTheFileTheyRun) {
  InstalledClient installed(u"RMTIDENT");
  ScratchDirectory foreign(u"FerovaneShutdownForeign");
  const FilePath& directory = installed.directory();
  const FilePath editor = foreign.path().join(u"editor.exe");
  const FilePath tool = foreign.path().join(u"tool.exe");
  const FilePath otherGame = directory.join(u"othergame.exe");
  const FilePath belowGame = directory.join(u"OtherGame").join(u"game.exe");
  makeDirectory(*belowGame.parent());
  for (const FilePath& copy : {editor, tool, otherGame, belowGame}) {
    ASSERT_TRUE(CopyFileW(wide(helperProgram().text()), wide(copy.text()), FALSE));
  }
  if (!test::makeLink(directory.join(u"bin"), foreign.path(), true) ||
      !test::makeLink(directory.join(u"uninst.exe"), tool, false)) {
    GTEST_SKIP() << "links can't be made here";
  }
  wchar_t shortName[MAX_PATH];
  ASSERT_NE(GetShortPathNameW(wide(installed.program().text()), shortName, MAX_PATH), 0u);
  const FilePath shortPath = FilePath::parse(fromWide(shortName));
  ASSERT_NE(foldCase(shortPath.text()), foldCase(installed.program().text()));

  struct Case {
    const char* what;
    FilePath startedAs;
    bool terminated;
  };
  const Case cases[] = {
      {"the client by its name", installed.program(), true},
      {"the client by its short name", shortPath, true},
      {"a foreign program through a link in the directory", directory.join(u"bin").join(u"editor.exe"), false},
      {"another program in the directory", otherGame, false},
      {"another program below the directory", belowGame, false},
      {"a foreign program through a link at a program name", directory.join(u"uninst.exe"), false},
  };
  std::vector<std::unique_ptr<HelperProcess>> processes;
  for (const Case& c : cases) {
    processes.push_back(std::make_unique<HelperProcess>(
        c.startedAs, std::vector<std::u16string>{u"client", u"RMTIDENT", u"EVENT", u"ignore", u"nowindow"}));
  }
  LogCapture capture;
  stopRunningClient(u"RMTIDENT", directory, {}, quickTiming());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(processes[i]->exitCode(cases[i].terminated ? 10000 : 0), cases[i].terminated ? 0u : STILL_ACTIVE);
    EXPECT_EQ(capture.count(u"Process " + toDecimal(processes[i]->id()) + u" carries the marker"),
              cases[i].terminated ? 0 : 1);
  }
  EXPECT_EQ(capture.count(u"Does not count " + directory.join(u"uninst.exe").text() + u" as the client's program"), 1);
  processes.clear();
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
