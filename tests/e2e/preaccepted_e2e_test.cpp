// Agreements accepted on the vendor's web page: a record that the page left in the user's
// Silverlight storage for the site named by the sample package's trust document lets a silent
// run install without asking, as long as it is less than a day old.
#include <shlobj.h>

#include "install_fixture.h"

namespace fero::e2e {
namespace {

constexpr std::int64_t kHour = 3600 * 1000;

std::int64_t nowMillis() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000LL) / 10000;
}

// A site folder of Silverlight's isolated storage, as the browser lays it out: the site's
// "id.dat" and, in a folder beside it, the agreement record.
class SilverlightRecordTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    storage_ = folder(CSIDL_LOCAL_APPDATA) + L"\\Microsoft\\Silverlight\\is";
    ours_ = storage_ + L"\\fero-e2e-" + std::to_wstring(GetCurrentProcessId());
    site_ = ours_ + L"\\s\\1";
  }
  void TearDown() override {
    removeTree(ours_);
    InstallTest::TearDown();
  }

  void writeRecord(const std::string& site, const std::string& agreementId, std::int64_t timestamp) {
    removeTree(ours_);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (site_ + L"\\f").c_str(), nullptr), ERROR_SUCCESS);
    writeBytes(site_ + L"\\id.dat", site);
    writeBytes(site_ + L"\\f\\feroeula.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feroeula version=\"" +
                                                agreementId + "\" timestamp=\"" + std::to_string(timestamp) + "\"/>\n");
  }

  std::wstring storage_;
  std::wstring ours_;
  std::wstring site_;
};

TEST_F(SilverlightRecordTest, AFreshRecordOfThePackagesSiteLetsASilentRunInstall) {
  const struct {
    const char* name;
    const char* site;
    std::int64_t age;
    DWORD exitCode;
  } cases[] = {
      {"an hour old", "http://www.ferovane.example", kHour, 100},
      {"25 hours old", "http://www.ferovane.example", 25 * kHour, 200},
      {"another site", "http://www.example.org", kHour, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetProduct();
    writeRecord(c.site, "0810240.de", nowMillis() - c.age);
    if (HasFatalFailure()) return;
    RunResult result = install({L"-silent", L"-installonly"});
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.exitCode == 100) {
      EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installersilvercookie"));
      EXPECT_EQ(registryText(kRecordKey, L"EulaId"), std::wstring(L"0810240.de"));
    } else {
      EXPECT_FALSE(exists(installDir()));
    }
  }
}

}  // namespace
}  // namespace fero::e2e
