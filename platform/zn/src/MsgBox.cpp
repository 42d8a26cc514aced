// The Windows message-box flags decoded into buttons, icon, default button and Escape answer, the
// buttons' captions, and znMsgBox passing the box to the host.
#include "zn/MsgBox.h"

#include "zn/HostServices.h"

using namespace znmb;

// Splits a Windows-style flags value into three independent groups of four bits: buttons, icon and
// default button. An unlisted button code gives a lone OK, and an unlisted icon code leaves the
// style's initial icon. The same decoding serves the message-box form and znMsgBox, which needs it
// only when no host is registered: it then shows nothing and returns the decoded style's
// DefaultResult at once.
TMsgBoxStyle DecodeMsgBoxFlags(int flags) {
    TMsgBoxStyle style;
    switch (flags & 0xF) {
    case OKCancel:
        style.Buttons = {IdOK, IdCancel};
        style.EscapeResult = IdCancel;
        break;
    case AbortRetryIgnore:
        style.Buttons = {IdAbort, IdRetry, IdIgnore};
        break;
    case YesNoCancel:
        style.Buttons = {IdYes, IdNo, IdCancel};
        style.EscapeResult = IdCancel;
        break;
    case YesNo:
        // Neither answer stands for cancelling, so EscapeResult keeps its initial value, as for
        // abort, retry and ignore.
        style.Buttons = {IdYes, IdNo};
        break;
    case RetryCancel:
        style.Buttons = {IdRetry, IdCancel};
        style.EscapeResult = IdCancel;
        break;
    default:
        style.Buttons = {IdOK};
        style.EscapeResult = IdOK;
        break;
    }
    switch (flags & 0xF0) {
    case IconStop:
        style.Icon = TMsgBoxIcon::Stop;
        break;
    case IconQuestion:
        style.Icon = TMsgBoxIcon::Question;
        break;
    case IconWarning:
        style.Icon = TMsgBoxIcon::Warning;
        break;
    case IconInformation:
        style.Icon = TMsgBoxIcon::Information;
        break;
    default:
        break;
    }
    // The index counts from zero: 0x100 gives 1, the second button. An index past the last button,
    // such as 0x200 with only two, falls back to the first.
    const int def = (flags & 0xF00) >> 8;
    style.DefaultIndex = def < static_cast<int>(style.Buttons.size()) ? def : 0;
    return style;
}

std::string MsgBoxButtonCaption(int result) {
    switch (result) {
    case IdOK:
        return "确定";
    case IdCancel:
        return "取消";
    case IdAbort:
        return "中止";
    case IdRetry:
        return "重试";
    case IdIgnore:
        return "忽略";
    case IdYes:
        return "是";
    case IdNo:
        return "否";
    default:
        return {};
    }
}

int znMsgBox(const std::string& text, const std::string& caption, int flags) {
    if (IHostServices* host = HostServices()) return host->ShowMessageBox(text, caption, flags);
    return DecodeMsgBoxFlags(flags).DefaultResult();
}
