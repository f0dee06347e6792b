/*
 * Drives runWithTopLevelHandler with fake services and checks the exit code, which channel showed
 * the error, and what that channel said. RecordingPrompt stands in for the localized prompt set in
 * RunContext, while English collects the boxes shown before the configuration is known.
 */
#include "app/top_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"

namespace fero {
namespace {

// One call of the prompt, as the handler made it.
struct Shown {
  std::u16string text;
  unsigned style;
  int silentAnswer;
};

class RecordingPrompt : public UserPrompt {
 public:
  explicit RecordingPrompt(std::vector<Shown>* shown) : shown_(shown) {}
  int ask(const Message& message, unsigned style, int silentAnswer) override {
    // The message is rendered with a one-entry table that maps ErrorDuringInstallation to
    // "Localized: %1". The recorded text therefore shows both that the localized key was used and
    // where the description was inserted. The returned answer is ignored by the handler.
    shown_->push_back({message.text({{u"ErrorDuringInstallation", u"Localized: %1"}}), style, silentAnswer});
    return 1;
  }

 private:
  std::vector<Shown>* shown_;
};

struct English {
  std::vector<std::pair<std::u16string, std::u16string>> boxes;
  TopLevelServices services() {
    TopLevelServices s;
    // The lambda captures this, so the English object must outlive the services it hands out; each
    // test keeps it as a local for the whole call.
    s.englishBox = [this](const std::u16string& text, const std::u16string& caption) {
      boxes.emplace_back(text, caption);
    };
    return s;
  }
};

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool startsWith(const std::u16string& text, const std::u16string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(TopLevelHandlerTest, TheSequenceResultIsTheExitCode) {
  RunContext context;
  English english;
  EXPECT_EQ(runWithTopLevelHandler(context, [] { return 201; }, english.services()), 201);
  EXPECT_TRUE(english.boxes.empty());
}

TEST(TopLevelHandlerTest, BeforeTheConfigurationTheEnglishBoxShowsTheError) {
  RunContext context;
  English english;
  int code = runWithTopLevelHandler(context, []() -> int { throw DataError(u"Read past end"); }, english.services());
  // A DataError is the program's own Error, so the box shows its message on a line of the rendered
  // trace, followed by CR LF.
  EXPECT_EQ(code, 400);
  ASSERT_EQ(english.boxes.size(), 1u);
  EXPECT_TRUE(startsWith(english.boxes[0].first, u"An error occured during installation: ferovane.NRT"));
  EXPECT_NE(english.boxes[0].first.find(u": Read past end\r\n"), std::u16string::npos);
  EXPECT_NE(english.boxes[0].first.find(u"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)"),
            std::u16string::npos);
  EXPECT_EQ(english.boxes[0].second, u"Ferovane Streaming Services");
}

TEST(TopLevelHandlerTest, ASilentRunShowsNothingAndStillEndsWith400) {
  RunContext context;
  context.silent = true;
  English english;
  EXPECT_EQ(runWithTopLevelHandler(context, []() -> int { throw DataError(u"x"); }, english.services()), 400);
  EXPECT_TRUE(english.boxes.empty());
}

TEST(TopLevelHandlerTest, AfterTheConfigurationTheLocalizedMessageIsUsed) {
  std::vector<Shown> shown;
  RunContext context;
  context.prompt = std::make_unique<RecordingPrompt>(&shown);
  English english;
  EXPECT_EQ(runWithTopLevelHandler(context, []() -> int { throw SystemError(6, u"The handle is invalid."); },
                                   english.services()),
            400);
  EXPECT_TRUE(english.boxes.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(startsWith(shown[0].text, u"Localized: ferovane.NRT"));
  // The handler asks with kStyleOk and a silent answer of 0, and both reach the prompt unchanged.
  EXPECT_EQ(shown[0].style, 0u);
  EXPECT_EQ(shown[0].silentAnswer, 0);
}

TEST(TopLevelHandlerTest, ErrorsOfTheRuntimeAreReportedToo) {
  RunContext context;
  English english;
  EXPECT_EQ(runWithTopLevelHandler(context, []() -> int { throw std::bad_alloc(); }, english.services()), 400);
  ASSERT_EQ(english.boxes.size(), 1u);
  // bad_alloc is no Error of the program, so it arrives through foreignError with the fixed text
  // OOM.
  EXPECT_NE(english.boxes[0].first.find(u"OOM"), std::u16string::npos);
}

}  // namespace
}  // namespace fero
