/*
 * Tests the installer's option parser and its command-line builders. InstallOptions::parse turns
 * "-name" and "-name:value" arguments into named values, diagnosticSettings merges a logfile flag
 * with an environment text, and relaunchCommandLine, launcherCommandLine and uninstallCommandLine
 * build quoted command lines. The local splitQuoted undoes the quoting, so a built relaunch line
 * can be checked element by element.
 */
#include "app/install_options.h"

#include <gtest/gtest.h>

#include <set>

namespace fero {
namespace {

// One parse case: the arguments given to parse, the name looked up afterwards, and the value
// expected, where nullopt means the option must be absent.
struct OptionCase {
  std::vector<std::u16string> arguments;
  std::u16string name;
  std::optional<std::u16string> expected;
};

// The cases fix the syntax. One leading dash is stripped ("--double" gives "-double"). The value
// starts after the first colon ("-x:a:b" gives "a:b"). A missing or empty value gives "". Names
// are case-sensitive. Arguments without a dash are dropped. The last repeat wins, even a bare one
// after a valued one.
TEST(InstallOptionsTest, ParsesTheOptionSyntax) {
  const OptionCase cases[] = {
      {{u"-silent"}, u"silent", u""},
      {{u"-silent:"}, u"silent", u""},
      {{u"-silent:yes"}, u"silent", u"yes"},
      {{u"silent"}, u"silent", std::nullopt},
      {{u"-Silent"}, u"silent", std::nullopt},
      {{u"-Silent"}, u"Silent", u""},
      {{u"-eulaaccepted:1004130.en"}, u"eulaaccepted", u"1004130.en"},
      {{u"-eulaaccepted:a:b"}, u"eulaaccepted", u"a:b"},
      {{u"-x:a:b"}, u"x", u"a:b"},
      {{u"-inv:x", u"-inv:applet"}, u"inv", u"applet"},
      {{u"-inv:applet", u"-inv"}, u"inv", u""},
      {{u"-"}, u"", u""},
      {{u"-:v"}, u"", u"v"},
      {{u""}, u"", std::nullopt},
      {{u"--double"}, u"-double", u""},
  };
  // Each case parses on its own, so no option carries over from one case to the next.
  for (const auto& c : cases) {
    InstallOptions options = InstallOptions::parse(c.arguments);
    EXPECT_EQ(options.value(c.name), c.expected) << std::string(c.arguments[0].begin(), c.arguments[0].end());
  }
}

TEST(InstallOptionsTest, KeepsUnknownOptionsAndIgnoresPlainArguments) {
  InstallOptions options = InstallOptions::parse({u"plain", u"-custom:1", u"-silent"});
  // Two values, not three: the plain argument is dropped, while the unknown "custom" is kept next
  // to "silent".
  EXPECT_EQ(options.values().size(), 2u);
  EXPECT_TRUE(options.has(u"custom"));
  EXPECT_FALSE(options.has(u"plain"));
}

// One diagnostics case: the logfile flag and environment text as inputs, then the expected file,
// console and fault-handler switches.
struct DiagnosticCase {
  bool logfile;
  std::optional<std::u16string> environment;
  bool file, console, handler;
};

TEST(InstallOptionsTest, DiagnosticSettingsFromLogfileAndEnvironment) {
  // The environment text is searched for case-sensitive substrings. "consolefile" turns on both
  // file and console, and "FILE,Console" turns on neither. "nohandler" turns fault handling off.
  // File logging is on when the logfile flag is set or "file" appears. An empty text acts like an
  // unset one.
  const DiagnosticCase cases[] = {
      {false, std::nullopt, false, false, true},
      {true, std::nullopt, true, false, true},
      {false, u"file,console", true, true, true},
      {false, u"consolefile", true, true, true},
      {false, u"nohandler", false, false, false},
      {true, u"nohandler", true, false, false},
      {false, u"", false, false, true},
      {true, u"", true, false, true},
      {false, u"FILE,Console", false, false, true},
      {false, u"console,nohandler", false, true, false},
  };
  for (const auto& c : cases) {
    DiagnosticSettings settings = diagnosticSettings(c.logfile, c.environment);
    SCOPED_TRACE(c.environment ? std::string(c.environment->begin(), c.environment->end()) : "(unset)");
    EXPECT_EQ(settings.fileLogging, c.file);
    EXPECT_EQ(settings.consoleLogging, c.console);
    EXPECT_EQ(settings.faultHandling, c.handler);
  }
}

// Splits a command line built by us back into its elements, the way the C runtime and
// CommandLineToArgvW do for the quoting we produce.
std::vector<std::u16string> splitQuoted(const std::u16string& line) {
  // Reads elements split at unquoted spaces. Before a quote, 2n backslashes give n backslashes and
  // toggle quoting, and 2n+1 give n backslashes and a literal quote. For example, three
  // backslashes and a quote give one backslash and a quote. Backslashes before any other character
  // stay as they are.
  std::vector<std::u16string> elements;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == u' ') ++i;
    // Trailing spaces end the line without adding an empty element. A quoted empty text ("") still
    // yields an empty element, because its two quotes only toggle quoting.
    if (i == line.size()) break;
    std::u16string element;
    bool quoted = false;
    while (i < line.size() && (quoted || line[i] != u' ')) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        element.append(slashes / 2, u'\\');
        if (slashes % 2 == 1) {
          element += u'"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        element.append(slashes, u'\\');
        // The backslash run may have ended at the line's end or at an unquoted space. In both
        // cases only the backslashes are added, and the outer loop then ends the element.
        if (i < line.size() && (quoted || line[i] != u' ')) element += line[i++];
      }
    }
    elements.push_back(element);
  }
  return elements;
}

TEST(InstallOptionsTest, RelaunchCommandLineHoldsTheProgramAndEveryOptionPlusRestarted) {
  // The plain argument "ignored" is dropped by parse, so the relaunch line holds only the program
  // and the two options plus "-restarted".
  InstallOptions options = InstallOptions::parse({u"-silent", u"-eulaaccepted:1004130.en", u"ignored"});
  std::u16string line = relaunchCommandLine(u"C:\\Users\\Jo Doe\\Downloads\\setupwinbase.exe", options);
  // The program path contains a space, so the line must start with it in quotes, followed by one
  // space.
  EXPECT_EQ(line.rfind(u"\"C:\\Users\\Jo Doe\\Downloads\\setupwinbase.exe\" ", 0), 0u);
  auto elements = splitQuoted(line);
  ASSERT_EQ(elements.size(), 4u);
  // The options are compared as a set, because this test does not fix the order in which they are
  // written after the program.
  std::set<std::u16string> rest(elements.begin() + 1, elements.end());
  EXPECT_EQ(rest, (std::set<std::u16string>{u"-silent", u"-eulaaccepted:1004130.en", u"-restarted"}));
  // Checks that relaunchCommandLine adds "-restarted" only to the line it builds, not to the
  // options passed in.
  EXPECT_TRUE(options.value(u"restarted") == std::nullopt) << "the caller's options stay as they were";
}

TEST(InstallOptionsTest, RelaunchQuotesOptionValuesWithSpaces) {
  // The value holds spaces and quotes, so the round trip through splitQuoted shows that both
  // survive the quoting.
  InstallOptions options = InstallOptions::parse({u"-note:a \"b\" c"});
  auto elements = splitQuoted(relaunchCommandLine(u"C:\\p.exe", options));
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0], u"C:\\p.exe");
  EXPECT_EQ(elements[1], u"-note:a \"b\" c");
  EXPECT_EQ(elements[2], u"-restarted");
}

struct LauncherCase {
  bool installOnly;
  std::optional<std::u16string> afterInstall;
  std::u16string expected;
};

TEST(InstallOptionsTest, LauncherCommandLines) {
  const std::u16string path = u"C:\\Users\\Jo Doe\\AppData\\Roaming\\Ferovane\\FerovaneClient.exe";
  const std::u16string quoted = u"\"" + path + u"\"";
  // "-inv:installer" always comes first, and installOnly adds "-launcherwait -installonly". The
  // afterInstall value is appended as it is, so "show page" stays unquoted with its space.
  const LauncherCase cases[] = {
      {false, std::nullopt, quoted + u" -inv:installer"},
      {true, std::nullopt, quoted + u" -inv:installer -launcherwait -installonly"},
      {false, u"show page", quoted + u" -inv:installer -afterinstall:show page"},
      {true, u"x", quoted + u" -inv:installer -launcherwait -installonly -afterinstall:x"},
  };
  for (const auto& c : cases) EXPECT_EQ(launcherCommandLine(path, c.installOnly, c.afterInstall), c.expected);
  // A program path without spaces is written without quotes.
  EXPECT_EQ(launcherCommandLine(u"C:\\a.exe", false, std::nullopt), u"C:\\a.exe -inv:installer");
}

TEST(InstallOptionsTest, UninstallCommandLine) {
  EXPECT_EQ(uninstallCommandLine(u"C:\\Program Files\\F\\FerovaneClient.exe"),
            u"\"C:\\Program Files\\F\\FerovaneClient.exe\" -uninstall -launchrunonce:false");
}

}  // namespace
}  // namespace fero
