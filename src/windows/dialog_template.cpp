#include "windows/dialog_template.h"

namespace fero {

namespace {

class TemplateWriter {
 public:
  void writeByte(std::uint8_t value) { bytes_.push_back(value); }
  void writeShort(std::uint16_t value) {
    writeByte(static_cast<std::uint8_t>(value));
    writeByte(static_cast<std::uint8_t>(value >> 8));
  }
  void writeInt(std::uint32_t value) {
    writeShort(static_cast<std::uint16_t>(value));
    writeShort(static_cast<std::uint16_t>(value >> 16));
  }
  void alignTo4() {
    while (bytes_.size() % 4 != 0) writeByte(0);
  }
  std::vector<std::uint8_t> toBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

void writeText(TemplateWriter& out, const std::u16string& text) {
  for (char16_t unit : text) out.writeShort(unit);
  out.writeShort(0);
}

void writeClass(TemplateWriter& out, const WindowClassName& name) {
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

DialogItem richEdit(std::uint16_t id, std::uint32_t style) {
  return DialogItem{id, std::u16string(kRichEditClass), kChildVisible | style, std::nullopt};
}

std::vector<std::uint8_t> buildTemplate(const DialogTemplate& dialog) {
  TemplateWriter out;
  out.writeShort(1);  // dlgVer
  out.writeShort(0xFFFF);
  out.writeInt(dialog.helpId);
  out.writeInt(dialog.extendedStyle);
  out.writeInt(dialog.style);
  out.writeShort(static_cast<std::uint16_t>(dialog.items.size()));
  for (int i = 0; i < 4; ++i) out.writeShort(0);  // x, y, cx, cy
  out.writeShort(0);  // no menu
  out.writeShort(0);  // the standard dialog class
  writeText(out, dialog.title);
  if ((dialog.style & kTemplateFontBits) != 0) {
    out.writeShort(dialog.pointSize);
    out.writeShort(dialog.weight);
    out.writeByte(dialog.italic ? 1 : 0);
    out.writeByte(dialog.charset);
    writeText(out, dialog.fontFace);
  }
  for (const DialogItem& item : dialog.items) {
    out.alignTo4();
    out.writeInt(0);  // helpID
    out.writeInt(0);  // exStyle
    out.writeInt(item.style);
    for (int i = 0; i < 4; ++i) out.writeShort(0);
    out.writeInt(item.id);
    writeClass(out, item.windowClass);
    writeText(out, item.text.value_or(u""));
    out.writeShort(0);  // no creation data
  }
  out.alignTo4();
  return out.toBytes();
}

}  // namespace fero
