/*
 * Builds and runs two modal dialogs, the licence agreement and an install offer. Each public
 * function fills a DialogTemplate with a title, styles and controls. It then passes runModal a
 * handler whose onInitDialog lays the controls out as a column that ends in a row of buttons, and
 * whose onCommand ends the dialog with IDOK or IDCANCEL. The result becomes true only for IDOK.
 * Both handlers inherit IconLoader, which puts the program icon on the window and only logs a
 * warning when loading fails.
 */
#include "windows/agreement_dialog_win.h"

#include <richedit.h>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "windows/dialog_template.h"
#include "windows/guiapi_win.h"

namespace fero {

namespace {

constexpr DWORD kAgreementStyle = 0x90CD00C8;  // resizable and maximizable
constexpr DWORD kAgreementExtendedStyle = 0x8;  // WS_EX_TOPMOST
constexpr DWORD kAgreementTextStyle = 0x00A10804;
constexpr DWORD kOfferStyle = 0x90C800C8;  // fixed size

// Both dialogs show the program's icon; a missing icon is no reason to give up.
class IconLoader : public DialogHandler {
 protected:
  // The one handle serves as both the small and the big icon; on a SystemError neither is set and
  // the dialog opens without an icon.
  void showProgramIcon() {
    try {
      HICON icon = loadIcon(kProgramIconId);
      SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    } catch (const SystemError& error) {
      log({"When loading icon: ", error.text()}, kLogWarning, u"");
    }
  }
};

class AgreementHandler : public IconLoader {
 public:
  AgreementHandler(const AgreementDialogTexts& texts, const std::optional<std::u16string>& rtf)
      : texts_(texts), rtf_(rtf) {}

  INT_PTR onInitDialog(HWND) override {
    // A rich edit control only accepts a text-mode change while it is empty, so rich text mode is
    // set before the RTF goes in; otherwise the control would show the RTF source.
    SendDlgItemMessageW(window(), kAgreementTextId, EM_SETTEXTMODE, TM_RICHTEXT, 0);
    setItemText(kAgreementTextId, rtf_);
    showProgramIcon();

    auto column = std::make_shared<ColumnElement>();
    addChild(*column, controlElement(kAgreementDescriptionId, dluSize(300, 20)));
    SIZE text = dluSize(300, 150);
    // Both stretch flags give the text control all the extra room: a window made 100 pixels wider
    // and 120 taller gives a text box 100 wider and 120 taller.
    addChild(*column, controlElement(kAgreementTextId, SizeSpec{text.cx, text.cy, true, true}));
    addSpacer(*column, dluHeight(14), false);
    auto buttons = std::make_shared<RowElement>();
    // This stretchable spacer absorbs the spare width, keeping Decline and Accept together at the
    // right edge.
    addSpacer(*buttons, 0, true);
    addChild(*buttons, controlElement(kAgreementDeclineId, dluSize(texts_.declineButtonWidth, 14)));
    addSpacer(*buttons, dluWidth(5), false);
    addChild(*buttons, controlElement(kAgreementAcceptId, dluSize(texts_.acceptButtonWidth, 14)));
    addChild(*column, buttons);
    finishLayout(kAgreementTextId, kAgreementStyle, std::make_shared<MarginElement>(column, dluWidth(8), dluHeight(8)));
    return 0;
  }

  // Esc and the close box both arrive as IDCANCEL and decline; other ids are ignored and the
  // dialog stays open.
  void onCommand(WPARAM id) override {
    if (id == IDCANCEL || id == kAgreementDeclineId) {
      endDialog(*this, IDCANCEL);
    } else if (id == kAgreementAcceptId) {
      endDialog(*this, IDOK);
    }
  }

 private:
  AgreementDialogTexts texts_;
  std::optional<std::u16string> rtf_;
};

class SilverlightOfferHandler : public IconLoader {
 public:
  INT_PTR onInitDialog(HWND) override {
    showProgramIcon();
    auto column = std::make_shared<ColumnElement>();
    addChild(*column, controlElement(kOfferTextId, dluSize(285, 32)));
    auto buttons = std::make_shared<RowElement>();
    addSpacer(*buttons, 0, true);
    addChild(*buttons, controlElement(kOfferInstallId, dluSize(50, 14)));
    addSpacer(*buttons, dluWidth(5), false);
    addChild(*buttons, controlElement(kOfferCancelId, dluSize(50, 14)));
    // Spacers on both sides centre this pair of buttons.
    addSpacer(*buttons, 0, true);
    addChild(*column, buttons);
    finishLayout(kOfferInstallId, kOfferStyle, std::make_shared<MarginElement>(column, dluWidth(8), dluHeight(8)));
    return 0;
  }

  void onCommand(WPARAM id) override {
    if (id == IDCANCEL || id == kOfferCancelId) {
      endDialog(*this, IDCANCEL);
    } else if (id == kOfferInstallId) {
      endDialog(*this, IDOK);
    }
  }
};

}  // namespace

bool showAgreement(const AgreementDialogTexts& texts, const std::optional<std::u16string>& rtf) {
  DialogTemplate dialog;
  dialog.title = texts.title;
  dialog.style = kAgreementStyle;
  dialog.extendedStyle = kAgreementExtendedStyle;
  dialog.items = {richEdit(kAgreementTextId, kAgreementTextStyle), staticText(kAgreementDescriptionId, texts.description),
                  pushButton(kAgreementDeclineId, texts.declineLabel), defaultButton(kAgreementAcceptId, texts.acceptLabel)};
  return runModal(std::make_shared<AgreementHandler>(texts, rtf), buildTemplate(dialog)) == IDOK;
}

bool showSilverlightOffer(const MessageTable& messages, const std::u16string& group) {
  DialogTemplate dialog;
  // The group fills the message's %1: "Setup %1" with group "TEST" gives the title "Setup TEST".
  dialog.title = LocalizedMessage("InstallDialogCaption", group).text(messages);
  dialog.style = kOfferStyle;
  dialog.items = {
      staticText(kOfferTextId, u"Ferovane 스트리밍 서비스 프로그램 설치를 완료했습니다.\n"
                               u"라이브 중계를 보시려면 Microsoft Silverlight 3.0도 함께 설치하셔야 합니다.\n"
                               u"이어서 설치하시겠습니까?"),
      defaultButton(kOfferInstallId, u"설치하기"), pushButton(kOfferCancelId, u"취소")};
  return runModal(std::make_shared<SilverlightOfferHandler>(), buildTemplate(dialog)) == IDOK;
}

}  // namespace fero
