/*
 * Drives the crash report writer into a string and compares the exact bytes, so every space,
 * separator and CRLF of the report format is fixed here. The three tests cover the header and
 * number forms, the frame, register and module lines, and the error and collector lines, including
 * UTF-8 conversion and the length caps.
 */
#include "log/crash_report.h"

#include <gtest/gtest.h>

#include <string>

namespace fero {
namespace {

// The writer is bound to this object's address as its context, so a Collect must stay where it was
// built.
struct Collect {
  std::string text;
  CrashReportWriter writer{[](void* self, const char* bytes, std::size_t length) {
                             static_cast<Collect*>(self)->text.append(bytes, length);
                           },
                           this};
};

// An address in the report's address width, for expectations.
std::string address(const char* eightDigits) {
  // Pads an 8-digit expectation to the build's address width: no zeros on 32-bit, eight on 64-bit.
  return std::string(CrashReportWriter::kAddressDigits - 8, '0') + eightDigits;
}

TEST(CrashReportTest, HeaderAndNumberForms) {
  Collect c;
  c.writer.header();
  c.writer.threadLine(0x2a);
  c.writer.exceptionCodeLine(0xC0000005);
  c.writer.parameterLine(0x1);
  EXPECT_EQ(c.text,
            "FeroNRT emergency dump from setupwinbase (noHttpLog) 1010111\r\n"
            "======================\r\n"
            "In thread: 0000002A\r\n"
            "Exception code: C0000005\r\n"
            "Exception parameter: " + address("00000001") + "\r\n");
  c.text.clear();
  // Covers the short-hex edge cases of zero printed as "0" and a trailing zero kept in "ABC0",
  // plus a negative decimal.
  c.writer.hexShort(0);
  c.writer.text(" ");
  c.writer.hexShort(0xABC0);
  c.writer.text(" ");
  c.writer.decimal(-12);
  EXPECT_EQ(c.text, "0 ABC0 -12");
}

TEST(CrashReportTest, FramesRegistersAndModules) {
  Collect c;
  const char* const names[4] = {"EAX", "EBX", "ECX", "EDX"};
  const std::uintptr_t values[4] = {0, 0x10, 0xFFFFFFFF, 0x401000};
  c.writer.registerLine(names, values);
  // Three frames: inside the image, giving offset 0x1233; exactly at base + size, which is
  // outside; and one below the base. The last two print absolute addresses.
  c.writer.frameLine(0x401233, 0x400000, 0x10000);
  c.writer.frameLine(0x410000, 0x400000, 0x10000);
  c.writer.frameLine(0x3FFFFF, 0x400000, 0x10000);
  c.writer.deobfuscationLine();
  c.writer.moduleListHeader();
  // kernel32.dll contains the fault address and gets the "here is" marker. The program module
  // shows "= @" instead. The long name is cut at fifty characters.
  c.writer.moduleLine(0x7C800000, 0x1000, "kernel32.dll", false, 0x7C800010);
  c.writer.moduleLine(0x400000, 0x10000, "setupwinbase.exe", true, 0x7C800010);
  c.writer.moduleLine(0x10000000, 0x100, "a-module-name-that-is-longer-than-fifty-characters-in-total.dll", false,
                      0x7C800010);
  c.writer.moduleFailedLine();
  // Ends the last module line, since module lines only start with a break.
  c.writer.lineBreak();
  EXPECT_EQ(c.text, "EAX = " + address("00000000") + "  EBX = " + address("00000010") + "  ECX = " + address("FFFFFFFF") +
                        "  EDX = " + address("00401000") + "\r\n" +
                        "  at @+0x1233\r\n"
                        "  at 0x" + address("00410000") + "\r\n" +
                        "  at 0x" + address("003FFFFF") + "\r\n" +
                        "(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n"
                        "List of loaded modules:\r\n"
                        "  " + address("7C800000") + ".." + address("7C800FFF") + ": kernel32.dll <- here is " +
                        address("7C800010") + "\r\n" +
                        "  " + address("00400000") + ".." + address("0040FFFF") + ": setupwinbase.exe = @\r\n" +
                        "  " + address("10000000") + ".." + address("100000FF") +
                        ": a-module-name-that-is-longer-than-fifty-characters\r\n"
                        "  GetModuleInformation failed\r\n");
}

TEST(CrashReportTest, ErrorAndCollectorLines) {
  Collect c;
  // Expected bytes: ü is C3 BC, ß is C3 9F, € is E2 82 AC, U+1F600 is F0 9F 98 80, and the lone
  // D800 becomes EF BF BD.
  std::u16string message = u"Gr\u00fc\u00dfe \u20ac \U0001F600 \xD800!";
  c.writer.errorLines(7, message.data(), message.size(), false);
  // With outOfMemory set, only "ferovane.NRT9" is written and the null message is not touched.
  c.writer.errorLines(9, nullptr, 0, true);
  std::string longMessage(300, 'm');
  // The 300-character message comes out as 200 characters.
  c.writer.gcPanicLines(8, longMessage.c_str());
  c.writer.gcPanicLines(0, "Too many root sets");
  EXPECT_EQ(c.text, "ferovane.NRT7\r\nGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD!\r\n"
                    "ferovane.NRT9\r\n"
                    "Last error code: 00000008\r\nGC panic: " + std::string(200, 'm') + "\r\n" +
                    "Last error code: 00000000\r\nGC panic: Too many root sets\r\n");
}

}  // namespace
}  // namespace fero
