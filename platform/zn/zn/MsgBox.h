#pragma once
// The host's message box and the Windows message-box flags it reads.
#include <string>
#include <vector>

// Flags, with their Windows values: buttons in the low 4 bits, icon in 0xF0, default button in 0xF00.
namespace znmb {
inline constexpr int OK = 0x0, OKCancel = 0x1, AbortRetryIgnore = 0x2, YesNoCancel = 0x3, YesNo = 0x4,
                     RetryCancel = 0x5;
inline constexpr int IconStop = 0x10, IconQuestion = 0x20, IconWarning = 0x30, IconInformation = 0x40;
inline constexpr int DefButton1 = 0x000, DefButton2 = 0x100, DefButton3 = 0x200;
// Results: the button chosen.
inline constexpr int IdOK = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7;
} // namespace znmb

enum class TMsgBoxIcon { None, Stop, Question, Warning, Information };

// What a box with given flags shows and answers.
struct TMsgBoxStyle {
    std::vector<int> Buttons; // result codes, left to right
    TMsgBoxIcon Icon{TMsgBoxIcon::None};
    int DefaultIndex{0}; // the focused button (Enter)
    int EscapeResult{0}; // what Escape or closing answers; 0 when the box cannot be escaped

    int DefaultResult() const { return Buttons[static_cast<size_t>(DefaultIndex)]; }
};

// Decodes Windows flags: 48 is OK with a warning icon, 16 OK with a stop icon, 289 OK and Cancel
// with a question icon and Cancel as the default. Unknown button codes read as OK; a default button
// beyond the last falls back to the first, as Windows does.
TMsgBoxStyle DecodeMsgBoxFlags(int flags);
// The caption of a button by its result code ("确定", "取消", "是", "否" ...).
std::string MsgBoxButtonCaption(int result);

// A modal box through the host's services. Without registered services nobody can answer, so the
// box answers its default button (a confirmation with Cancel as default is declined).
int znMsgBox(const std::string& text, const std::string& caption, int flags);
