// Dialog templates written in memory: the installer carries no dialog resources, so each dialog
// is described here and turned into the bytes of a DLGTEMPLATEEX that Windows runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fero {

// Predefined window classes of dialog items.
inline constexpr std::uint16_t kButtonClass = 0x0080;
inline constexpr std::uint16_t kStaticClass = 0x0082;
// The ANSI rich-edit class of Riched20.dll, which reads the agreements' RTF as bytes.
inline constexpr char16_t kRichEditClass[] = u"RichEdit20A";

// Item styles: WS_CHILD | WS_VISIBLE, plus WS_TABSTOP for buttons.
inline constexpr std::uint32_t kChildVisible = 0x50000000;
inline constexpr std::uint32_t kPushButtonStyle = 0x50010000;
inline constexpr std::uint32_t kDefaultButtonStyle = 0x50010001;
inline constexpr std::uint32_t kStaticTextStyle = 0x50000020;

// DS_SETFONT | DS_FIXEDSYS: the template carries a font.
inline constexpr std::uint32_t kTemplateFontBits = 0x48;

// A predefined class number, or a class name.
using WindowClassName = std::variant<std::uint16_t, std::u16string>;

struct DialogItem {
  std::uint16_t id = 0;
  WindowClassName windowClass = std::uint16_t{0};
  std::uint32_t style = 0;
  std::optional<std::u16string> text;
};

DialogItem pushButton(std::uint16_t id, std::u16string label);
DialogItem defaultButton(std::uint16_t id, std::u16string label);
DialogItem staticText(std::uint16_t id, std::u16string text);
// A rich-edit control without text; `style` adds to WS_CHILD | WS_VISIBLE.
DialogItem richEdit(std::uint16_t id, std::uint32_t style);

// Position and size stay 0: the layout sizes and centres the dialog when it opens.
struct DialogTemplate {
  std::u16string title;
  std::uint32_t style = 0;
  std::uint32_t extendedStyle = 0;
  std::uint32_t helpId = 0;
  std::vector<DialogItem> items;
  std::u16string fontFace = u"MS Shell Dlg";
  std::uint16_t pointSize = 8;
  std::uint16_t weight = 0;
  bool italic = false;
  std::uint8_t charset = 1;  // DEFAULT_CHARSET
};

// The DLGTEMPLATEEX with one DLGITEMTEMPLATEEX per item, little-endian, each item on a 4-byte
// boundary and the whole padded to a multiple of 4 bytes.
std::vector<std::uint8_t> buildTemplate(const DialogTemplate& dialog);

}  // namespace fero
