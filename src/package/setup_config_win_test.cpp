/*
 * Tests resource loading against real executables: the test program itself, which has no package
 * resources, and copies of the test child program given resources with the Win32 update API and
 * loaded as data files. It checks that views share the mapped bytes and copies don't, and that
 * files placed from a view match the entries. It also checks that openPayload prefers the
 * compressed resource and that the agreement dialog receives an EulaInfo's texts.
 */
#include "package/setup_config_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "package/created_files_tracker.h"
#include "package/file_placement_win.h"
#include "package/payload.h"
#include "process/process.h"

namespace fero {

// The test program carries no package, so the look-up fails the way a stripped installer would.
TEST(LoadResource, MissingResourceIsAnIoError) {
  EXPECT_THROW(loadResource(kConfigResource), IoError);
  EXPECT_THROW(loadResource(kPayloadResource), IoError);
  EXPECT_THROW(loadResourceView(kPayloadResource), IoError);
}

namespace {

class NoQuestionsPrompt : public UserPrompt {
 public:
  // The placement here must never need to ask the user; a question fails the test and takes the
  // silent answer.
  int ask(const Message&, unsigned, int silentAnswer) override {
    ADD_FAILURE() << "unexpected question";
    return silentAnswer;
  }
};

// A copy of the test child program carrying the given RT_RCDATA resources, in `root`.
FilePath carrierWith(const FilePath& root, const std::vector<std::pair<int, ByteArray>>& resources) {
  FilePath carrier = root.join(u"carrier.exe");
  FilePath child = FilePath::parse(ownExecutablePath()).parent()->join(u"fero_test_child.exe");
  // Replaces a carrier left from an earlier case, since the last argument FALSE lets CopyFileW
  // overwrite an existing file.
  EXPECT_TRUE(CopyFileW(wide(child.text()), wide(carrier.text()), FALSE));
  // FALSE keeps the copy's existing resources and only adds or replaces the given ones.
  HANDLE update = BeginUpdateResourceW(wide(carrier.text()), FALSE);
  EXPECT_NE(update, nullptr);
  for (const auto& [number, bytes] : resources) {
    EXPECT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(number), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                bytes.data(), static_cast<DWORD>(bytes.size())));
  }
  EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
  return carrier;
}

}  // namespace

// A copy of the test child program is given a payload resource and loaded as a data file; the
// view must hand out the mapped resource itself, byte for byte what the copy holds, and the files
// placed from it must be the entries' data.
TEST(LoadResourceView, ReadsThePayloadInPlaceAndPlacesItsFiles) {
  FilePath root = FilePath::parse(tempFolder()).join(u"FerovaneTest-LoadResourceView-" + toDecimal(GetCurrentProcessId()));
  test::removeTree(root);
  ASSERT_TRUE(makeDirectory(root));
  // A large entry whose bytes depend on their position, so a shift or a short copy would change
  // the data.
  std::string large(300007, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 ^ i >> 9);
  const std::pair<const char16_t*, std::string> files[] = {
      {u"sua-1010122-0-large.bin", large}, {u"empty.txt", ""}, {u"module.xml", "<module/>"}};
  FeroBuffer built;
  for (const auto& [name, data] : files) writePayloadFile(built, name, 1296058786000, ByteArray::copyOf(data));
  ByteArray payload = built.readAll();
  FilePath carrier = carrierWith(root, {{kPayloadResource, payload}});
  // Loading as a data file maps the resources without running the carrier's code.
  HMODULE module = LoadLibraryExW(wide(carrier.text()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  {
    // The views made in this block point into the module, so they must be gone before FreeLibrary
    // unmaps it.
    ByteArray view = loadResourceView(kPayloadResource, module);
    ByteArray copy = loadResource(kPayloadResource, module);
    EXPECT_TRUE(view.isView());
    EXPECT_FALSE(copy.isView());
    EXPECT_EQ(view.view(), payload.view());
    EXPECT_EQ(copy.view(), payload.view());
    // A second view of the same resource gives the same address, showing the bytes are not copied.
    EXPECT_EQ(loadResourceView(kPayloadResource, module).data(), view.data());
    EXPECT_NE(copy.data(), view.data());
    EXPECT_THROW(loadResourceView(kConfigResource, module), IoError);

    FilePath installDir = root.join(u"install");
    CreatedFilesTracker tracker;
    NoQuestionsPrompt prompt;
    std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root, installDir);
    FeroBuffer entries(view);
    ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));
    EXPECT_TRUE(entries.isEmpty());
    // Placing consumes the buffer built over the view without moving it into new storage.
    EXPECT_EQ(entries.storage().data(), view.data());
    for (const auto& [name, data] : files) {
      SCOPED_TRACE(toUtf8(name));
      // The 1 << 20 read limit is above the largest entry.
      EXPECT_EQ(readFileBytes(installDir.join(name), 1 << 20).view(), data);
    }
    // Only the three entries are placed in the install directory.
    EXPECT_EQ(listPaths(installDir).size(), 3u);
  }
  FreeLibrary(module);
  test::removeTree(root);
}

// The compressed payload is read when the program carries it, the plain one otherwise.
TEST(OpenPayload, PrefersTheCompressedPayload) {
  FilePath root = FilePath::parse(tempFolder()).join(u"FerovaneTest-OpenPayload-" + toDecimal(GetCurrentProcessId()));
  test::removeTree(root);
  ASSERT_TRUE(makeDirectory(root));
  FeroBuffer built;
  writePayloadFile(built, u"plain.txt", kNoModificationTime, ByteArray::copyOf(std::string_view("plain")));
  const ByteArray plain = built.readAll();
  // A checked frame of an empty payload.
  const std::uint8_t emptyFrame[] = {0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x00, 0x01, 0x00, 0x00, 0x99, 0xe9, 0xd8, 0x51};
  struct Case {
    const char* name;
    std::vector<std::pair<int, ByteArray>> resources;
    const char16_t* firstEntry;  // nullptr: none
  };
  // With both resources, the compressed one, an empty payload, wins, so there is no first entry.
  const Case cases[] = {
      {"plain only", {{kPayloadResource, plain}}, u"plain.txt"},
      {"both", {{kPayloadResource, plain}, {kCompressedPayloadResource, ByteArray::copyOf(emptyFrame, sizeof emptyFrame)}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilePath carrier = carrierWith(root, c.resources);
    HMODULE module = LoadLibraryExW(wide(carrier.text()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    {
      std::unique_ptr<PayloadReader> payload = openPayload(module);
      std::optional<PayloadFile> first = payload->nextEntry();
      EXPECT_EQ(first ? first->name : u"(none)", c.firstEntry ? c.firstEntry : u"(none)");
    }
    FreeLibrary(module);
  }
  // A plain payload stored under the compressed number is no zstd frame and fails when opened.
  FilePath broken = carrierWith(root, {{kCompressedPayloadResource, plain}});
  HMODULE module = LoadLibraryExW(wide(broken.text()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_THROW(openPayload(module), DataError);
  FreeLibrary(module);
  test::removeTree(root);
}

}  // namespace fero

#include "package/eula_dialog_win.h"

namespace fero {

TEST(EulaInfo, HandsItsTextsToTheAgreementDialog) {
  // The widths differ so that each is seen to reach its own field.
  EulaInfo eula{u"1004130.en", u"{\\rtf1 x}", u"Title", u"Describe", u"&Accept", u"&Decline", 40, 50};
  AgreementDialogTexts texts = agreementDialogTexts(eula);
  EXPECT_EQ(texts.title, u"Title");
  EXPECT_EQ(texts.description, u"Describe");
  EXPECT_EQ(texts.acceptLabel, u"&Accept");
  EXPECT_EQ(texts.declineLabel, u"&Decline");
  EXPECT_EQ(texts.acceptButtonWidth, 40);
  EXPECT_EQ(texts.declineButtonWidth, 50);
}

}  // namespace fero
