/*
 * Serialises a DialogTemplate into the little-endian bytes of an extended dialog template: a fixed
 * header, an optional font block, then one item record per DialogItem, each started on a 4-byte
 * boundary. The item builders fill in predefined class numbers and styles, and writeText and
 * writeClass encode strings and class names the same way for the header and for the items.
 */
#include "windows/dialog_template.h"

#include "base/fero_buffer.h"

namespace fero {

namespace {

// Room for a small template; the buffer grows for larger ones.
constexpr std::size_t kInitialCapacity = 128;

// Writes each UTF-16 unit and then a zero terminator, so an empty string becomes the single 2-byte
// unit 0.
void writeText(LittleEndianWriter& out, const std::u16string& text) {
  for (char16_t unit : text) out.writeShort(unit);
  out.writeShort(0);
}

// An ordinal is written as the 0xFFFF marker and then the number, 4 bytes in all (kButtonClass
// gives FF FF 80 00); a name is written as terminated text.
void writeClass(LittleEndianWriter& out, const WindowClassName& name) {
  if (const auto* ordinal = std::get_if<std::uint16_t>(&name)) {
    out.writeShort(0xFFFF);
    out.writeShort(*ordinal);
  } else {
    writeText(out, std::get<std::u16string>(name));
  }
}

}  // namespace

DialogItem pushButton(std::uint16_t id, std::u16string label) {
  return DialogItem{id, kButtonClass, kPushButtonStyle, std::move(label)};
}

DialogItem defaultButton(std::uint16_t id, std::u16string label) {
  return DialogItem{id, kButtonClass, kDefaultButtonStyle, std::move(label)};
}

DialogItem staticText(std::uint16_t id, std::u16string text) {
  return DialogItem{id, kStaticClass, kStaticTextStyle, std::move(text)};
}

// Always a class name rather than an ordinal, and no text, so the item's title is written as an
// empty string.
DialogItem richEdit(std::uint16_t id, std::uint32_t style) {
  return DialogItem{id, std::u16string(kRichEditClass), kChildVisible | style, std::nullopt};
}

std::vector<std::uint8_t> buildTemplate(const DialogTemplate& dialog) {
  LittleEndianWriter out(kInitialCapacity);
  out.writeShort(1);  // dlgVer
  // The 0xFFFF signature after version 1 marks the extended layout; the casts below keep the
  // 32-bit patterns unchanged.
  out.writeShort(0xFFFF);
  out.writeInt(static_cast<std::int32_t>(dialog.helpId));
  out.writeInt(static_cast<std::int32_t>(dialog.extendedStyle));
  out.writeInt(static_cast<std::int32_t>(dialog.style));
  out.writeShort(static_cast<std::uint16_t>(dialog.items.size()));
  for (int i = 0; i < 4; ++i) out.writeShort(0);  // x, y, cx, cy
  out.writeShort(0);  // no menu
  out.writeShort(0);  // the standard dialog class
  writeText(out, dialog.title);
  // The font block is written only when either font bit is set.
  if ((dialog.style & kTemplateFontBits) != 0) {
    out.writeShort(dialog.pointSize);
    out.writeShort(dialog.weight);
    out.writeByte(dialog.italic ? 1 : 0);
    out.writeByte(dialog.charset);
    writeText(out, dialog.fontFace);
  }
  for (const DialogItem& item : dialog.items) {
    // The text before an item can end on any even offset, so up to 2 zero bytes go in first.
    out.alignTo4();
    out.writeInt(0);  // helpID
    out.writeInt(0);  // exStyle
    out.writeInt(static_cast<std::int32_t>(item.style));
    for (int i = 0; i < 4; ++i) out.writeShort(0);
    // The extended item holds the id as a double word, so the 16-bit id is widened: 0x1234 becomes
    // 34 12 00 00.
    out.writeInt(item.id);
    writeClass(out, item.windowClass);
    writeText(out, item.text.value_or(u""));
    out.writeShort(0);  // no creation data
  }
  out.alignTo4();
  ByteArray bytes = out.toBytes();
  return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

}  // namespace fero
