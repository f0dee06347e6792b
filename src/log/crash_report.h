// The lines of the emergency crash report, written straight to the outputs: no allocation,
// numbers formatted into a fixed buffer, so it works when the heap is broken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fero {

class CrashReportWriter {
 public:
  // Receives every piece of text; the handler passes each to the report file and standard error.
  using Output = void (*)(void* context, const char* bytes, std::size_t length);
  // Digits of an address: 8 in the 32-bit build, 16 in the 64-bit build.
  static constexpr int kAddressDigits = static_cast<int>(2 * sizeof(std::uintptr_t));
  static constexpr std::size_t kMaxGcMessage = 200;
  static constexpr std::size_t kMaxModuleName = 50;

  CrashReportWriter(Output output, void* context) : output_(output), context_(context) {}

  void text(const char* text);
  void text(const char* text, std::size_t length);
  void lineBreak() { text("\r\n", 2); }
  // Upper-case hexadecimal with leading zeros to `digits`.
  void hexFixed(std::uint64_t value, int digits);
  // Upper-case hexadecimal without leading zeros.
  void hexShort(std::uint64_t value);
  void decimal(std::int64_t value);
  // UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
  void utf8(const char16_t* text, std::size_t length);

  // "FeroNRT emergency dump ..." and the line of "=".
  void header();
  void threadLine(std::uint32_t threadId);
  void exceptionCodeLine(std::uint32_t code);
  void parameterLine(std::uintptr_t value);
  // "EAX = ...  EBX = ...  ECX = ...  EDX = ..." (names as given, values in address digits).
  void registerLine(const char* const names[4], const std::uintptr_t values[4]);
  // "  at @+0x<offset>" inside the program image, else "  at 0x<address>".
  void frameLine(std::uintptr_t address, std::uintptr_t programBase, std::uintptr_t programSize);
  void deobfuscationLine();
  // Type line and message line of an error of the program's own kind.
  void errorLines(int typeNumber, const char16_t* message, std::size_t length, bool outOfMemory);
  void gcPanicLines(std::uint32_t lastError, const char* message);
  void moduleListHeader() { text("List of loaded modules:"); }
  // Line break, "  base..end: name", and the marker of the program or the faulting module.
  void moduleLine(std::uintptr_t base, std::uintptr_t size, const char* name, bool program,
                  std::uintptr_t faultAddress);
  void moduleFailedLine() { text("\r\n  GetModuleInformation failed"); }

 private:
  Output output_;
  void* context_;
  char digits_[24];
};

}  // namespace fero
