/*
 * Tests buildTemplate by reading its bytes back with TemplateReader, a cursor over the byte vector
 * that decodes words, double words and terminated text without using the writer. One test compares
 * every byte of a small template. Others walk a four-item dialog and titles of 0 to 4 units to
 * check item and total alignment, and one checks that each font bit adds the font block.
 */
#include "windows/dialog_template.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fero {
namespace {

// Reads a template back by the DLGTEMPLATEEX layout, independently of the writer.
class TemplateReader {
 public:
  explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t offset() const { return at_; }
  // Records a failure and returns 0 without moving instead of reading past the end, so a short
  // template shows up as a test failure.
  std::uint16_t word() {
    EXPECT_LE(at_ + 2, bytes_.size());
    if (at_ + 2 > bytes_.size()) return 0;
    std::uint16_t value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  // Low word first, matching little-endian order.
  std::uint32_t dword() {
    std::uint32_t low = word();
    return low | static_cast<std::uint32_t>(word()) << 16;
  }
  std::uint8_t byte() {
    EXPECT_LT(at_, bytes_.size());
    return at_ < bytes_.size() ? bytes_[at_++] : 0;
  }
  // Consumes units up to and including the zero terminator; it also stops at the end of the bytes.
  std::u16string text() {
    std::u16string result;
    for (std::uint16_t unit = word(); unit != 0 && at_ < bytes_.size(); unit = word()) result += static_cast<char16_t>(unit);
    return result;
  }
  // A class or title: "#<ordinal>" for an ordinal, else the text.
  std::u16string classOrText() {
    // Looks at the next two bytes without moving; only an 0xFFFF marker is followed by an ordinal,
    // so FF FF 82 00 reads back as "#130".
    if (bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0xFF) {
      word();
      std::string number = "#" + std::to_string(word());
      return std::u16string(number.begin(), number.end());
    }
    return text();
  }
  // At an already aligned offset nothing is read; otherwise each byte up to the boundary must be
  // zero.
  void skipPadding() {
    while (at_ % 4 != 0) EXPECT_EQ(byte(), 0) << "padding at " << at_;
  }

 private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

DialogTemplate agreementLikeDialog() {
  DialogTemplate dialog;
  dialog.title = u"Licence";
  dialog.style = 0x90CD00C8;
  dialog.extendedStyle = 0x8;
  // The rich edit is named by class text, the other three by ordinal class.
  dialog.items = {richEdit(13, 0x00A10804), staticText(10, u"Please read"), pushButton(15, u"Decline"),
                  defaultButton(14, u"Accept")};
  return dialog;
}

TEST(DialogTemplate, FourItemDialogReadsBackWithEveryItemOnFourByteBoundary) {
  std::vector<std::uint8_t> bytes = buildTemplate(agreementLikeDialog());
  TemplateReader in(bytes);
  EXPECT_EQ(in.word(), 1);
  EXPECT_EQ(in.word(), 0xFFFF);
  EXPECT_EQ(in.dword(), 0u);           // helpID
  EXPECT_EQ(in.dword(), 0x8u);         // exStyle
  EXPECT_EQ(in.dword(), 0x90CD00C8u);  // style
  EXPECT_EQ(in.word(), 4);             // items
  for (int i = 0; i < 4; ++i) EXPECT_EQ(in.word(), 0);  // x, y, cx, cy
  // The writer stores menu and class as a single zero each, which reads back as empty text.
  EXPECT_EQ(in.text(), u"");                           // menu
  EXPECT_EQ(in.text(), u"");                           // class
  EXPECT_EQ(in.text(), u"Licence");
  // The DialogTemplate defaults, present because the style includes the font bits.
  EXPECT_EQ(in.word(), 8);     // points
  EXPECT_EQ(in.word(), 0);     // weight
  EXPECT_EQ(in.byte(), 0);     // italic
  EXPECT_EQ(in.byte(), 1);     // DEFAULT_CHARSET
  EXPECT_EQ(in.text(), u"MS Shell Dlg");

  // The rich edit's style is its argument ORed with kChildVisible: 0x00A10804 | 0x50000000 =
  // 0x50A10804.
  struct Expected {
    std::uint32_t style;
    std::uint32_t id;
    std::u16string windowClass;
    std::u16string title;
  } items[] = {
      {0x50A10804, 13, u"RichEdit20A", u""},
      {0x50000020, 10, u"#130", u"Please read"},
      {0x50010000, 15, u"#128", u"Decline"},
      {0x50010001, 14, u"#128", u"Accept"},
  };
  for (const Expected& item : items) {
    SCOPED_TRACE(static_cast<int>(item.id));
    // The padding before each item depends on where the previous text ended.
    in.skipPadding();
    EXPECT_EQ(in.offset() % 4, 0u);
    EXPECT_EQ(in.dword(), 0u);  // helpID
    EXPECT_EQ(in.dword(), 0u);  // exStyle
    EXPECT_EQ(in.dword(), item.style);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(in.word(), 0);
    EXPECT_EQ(in.dword(), item.id);
    EXPECT_EQ(in.classOrText(), item.windowClass);
    EXPECT_EQ(in.classOrText(), item.title);
    EXPECT_EQ(in.word(), 0);  // creation data
  }
  in.skipPadding();
  // The trailing padding must reach the end exactly, with no extra bytes.
  EXPECT_EQ(in.offset(), bytes.size());
  EXPECT_EQ(bytes.size() % 4, 0u);
}

TEST(DialogTemplate, DialogWithoutFontBitsWritesNoFontAndExactBytes) {
  DialogTemplate dialog;
  dialog.title = u"T";
  dialog.style = 0x80000000;
  dialog.items = {pushButton(0x1234, u"Ok")};
  // The style lacks both font bits, so no font block follows the title. Traced: the header fields
  // take 26 bytes, menu and class 4, "T" 4, ending at 34; the item then takes 4+4+4+8+4 bytes, the
  // class 4, "Ok" 6 and creation data 2, ending at 72, which needs no trailing padding.
  const std::vector<std::uint8_t> expected = {
      0x01, 0x00, 0xFF, 0xFF,                          // dlgVer, signature
      0x00, 0x00, 0x00, 0x00,                          // helpID
      0x00, 0x00, 0x00, 0x00,                          // exStyle
      0x00, 0x00, 0x00, 0x80,                          // style
      0x01, 0x00,                                      // one item
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // x, y, cx, cy
      0x00, 0x00, 0x00, 0x00,                          // menu, class
      'T', 0x00, 0x00, 0x00,                           // title
      0x00, 0x00,                                      // padding to 4 (offset 36)
      0x00, 0x00, 0x00, 0x00,                          // helpID
      0x00, 0x00, 0x00, 0x00,                          // exStyle
      0x00, 0x00, 0x01, 0x50,                          // style
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // x, y, cx, cy
      0x34, 0x12, 0x00, 0x00,                          // id as a double word
      0xFF, 0xFF, 0x80, 0x00,                          // button class
      'O', 0x00, 'k', 0x00, 0x00, 0x00,                // title
      0x00, 0x00,                                      // no creation data
  };
  EXPECT_EQ(buildTemplate(dialog), expected);
}

TEST(DialogTemplate, EitherFontBitAddsTheFont) {
  // With no items the size is just header, empty strings and font block: 64 bytes, already a
  // multiple of 4.
  for (std::uint32_t bits : {0x40u, 0x08u, 0x48u}) {
    DialogTemplate dialog;
    dialog.style = bits;
    std::vector<std::uint8_t> bytes = buildTemplate(dialog);
    // 26 header bytes, empty menu, class and title, then 6 font bytes and "MS Shell Dlg" with
    // its terminator.
    EXPECT_EQ(bytes.size(), 32u + 6 + 26) << bits;
  }
}

TEST(DialogTemplate, TitlesAreUtf16AndItemsAlignAfterOddLengths) {
  // Titles of every length modulo 4 bytes must still put the next item on a boundary.
  for (std::size_t length = 0; length < 5; ++length) {
    DialogTemplate dialog;
    // Each of these characters is one UTF-16 unit, so a title of n units takes 2n+2 bytes and ends
    // at alternating offsets modulo 4.
    dialog.title = std::u16string(length, u'가');
    dialog.style = 0x48;
    dialog.items = {staticText(1, std::u16string(length, u'x')), staticText(2, u"")};
    std::vector<std::uint8_t> bytes = buildTemplate(dialog);
    TemplateReader in(bytes);
    // 13 words of fixed header fields, then one each for the empty menu and class.
    for (int i = 0; i < 15; ++i) in.word();  // header, menu, class
    EXPECT_EQ(in.text(), dialog.title);
    // Skips point size, weight, italic, charset and face, present because style 0x48 sets the font
    // bits.
    in.word(), in.word(), in.byte(), in.byte(), in.text();
    for (int item = 1; item <= 2; ++item) {
      in.skipPadding();
      // helpID, exStyle, style, then the four 16-bit coordinates read as two double words.
      for (int i = 0; i < 5; ++i) in.dword();
      EXPECT_EQ(in.dword(), static_cast<std::uint32_t>(item));
      in.classOrText(), in.classOrText(), in.word();
    }
    in.skipPadding();
    EXPECT_EQ(in.offset(), bytes.size());
  }
}

}  // namespace
}  // namespace fero
