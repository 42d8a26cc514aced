// The masked edit: the picture parsed into positions, characters checked against them as they are
// typed, deleted or pasted, and the edit text with or without the literals.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/Clipbrd.h"
#include "vcl/Mask.h"

namespace {

bool IsAsciiDigit(const std::string& ch) {
    return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
}
// Letters: ASCII letters and every character beyond ASCII (Chinese characters among them).
bool IsLetter(const std::string& ch) {
    if (ch.size() > 1) return true;
    return ch.size() == 1 && ((ch[0] >= 'A' && ch[0] <= 'Z') || (ch[0] >= 'a' && ch[0] <= 'z'));
}

// Splits by UTF-8 character, not by byte, so an index into the result counts characters. The
// picture parser, SetText and PasteText all rely on that to pair one character with one position.
std::vector<std::string> SplitChars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t p = 0; p < s.size();) {
        const size_t n = Utf8NextCharPos(s, p);
        out.push_back(s.substr(p, n - p));
        p = n;
    }
    return out;
}

} // namespace

void TMaskEdit::Publish(TClassMeta& meta) {
    vclstd::PublishColorAndText<TMaskEdit>(meta);
    meta.AddProp("ReadOnly", &TMaskEdit::ReadOnly, &TMaskEdit::SetReadOnly);
    meta.AddProp("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
    meta.AddProp("MaxLength", &TMaskEdit::MaxLength, &TMaskEdit::SetMaxLength);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

// Collects the entered characters under the old mask, parses the new picture into m_positions,
// then lays the characters into the new editable positions. The collecting has to come first,
// because the parsing discards the old layout.
void TCustomMaskEdit::SetEditMask(const std::string& mask) {
    // The entered characters, to be kept in the new positions.
    std::vector<std::string> entered;
    if (IsMasked()) {
        for (size_t i = 0; i < m_positions.size(); ++i)
            if (m_positions[i].kind != Kind::Literal && !m_chars[i].empty()) entered.push_back(m_chars[i]);
    } else {
        entered = SplitChars(m_text);
    }
    m_editMask = mask;
    m_positions.clear();
    m_saveLiterals = true;
    m_blank = '_';
    // The picture ends at the first ";" that is not escaped.
    const std::vector<std::string> chars = SplitChars(mask);
    size_t end = chars.size();
    // A backslash takes the next character with it, so an escaped semicolon stays in the picture.
    // In 00\;0;0 the loop jumps from index 2 past index 3 and stops at the semicolon at index 5.
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "\\") {
            ++i;
            continue;
        }
        if (chars[i] == ";") {
            end = i;
            break;
        }
    }
    // Two optional one-character fields may follow the picture. With 00/00;0;* the end is 5, the
    // "0" at index 6 turns saved literals off and the "*" at index 8 becomes the blank. The blank
    // must be a single byte because m_blank is a char.
    if (end < chars.size()) {
        if (end + 1 < chars.size() && chars[end + 1] == "0") m_saveLiterals = false;
        if (end + 3 < chars.size() && chars[end + 2] == ";" && chars[end + 3].size() == 1)
            m_blank = chars[end + 3][0];
    }
    char caseMode = 0;
    for (size_t i = 0; i < end; ++i) {
        const std::string& c = chars[i];
        Position p;
        p.caseMode = caseMode;
        if (c == "\\") {
            // A backslash with nothing after it ends the parsing and adds no position.
            if (++i >= end) break;
            p.literal = chars[i];
            m_positions.push_back(p);
            continue;
        }
        if (c == ">") {
            if (i + 1 < end && chars[i + 1] == "<") {
                caseMode = 0;
                ++i;
            } else {
                caseMode = '>';
            }
            continue;
        }
        if (c == "<") {
            caseMode = '<';
            continue;
        }
        if (c == "!") continue;
        if (c == "0" || c == "9")
            p.kind = Kind::Digit;
        else if (c == "#")
            p.kind = Kind::DigitSign;
        else if (c == "L" || c == "l")
            p.kind = Kind::Letter;
        else if (c == "A" || c == "a")
            p.kind = Kind::AlphaNum;
        else if (c == "C" || c == "c")
            p.kind = Kind::Any;
        else
            p.literal = c;
        // Only these four mask characters must be filled for IsValid to succeed. Their
        // counterparts 9, l, a and c, and also #, accept the same input rules but may stay blank.
        p.required = c == "0" || c == "L" || c == "A" || c == "C";
        m_positions.push_back(p);
    }
    // m_chars runs parallel to m_positions, and an empty string marks a position with nothing
    // entered. Both must be resized together, since the other methods index them with the same
    // number.
    m_chars.assign(m_positions.size(), std::string());
    size_t next = 0;
    for (size_t i = 0; i < m_positions.size() && next < entered.size(); ++i) {
        if (m_positions[i].kind == Kind::Literal) continue;
        // A character that does not fit is used up and its position stays blank. Entered
        // characters 1, a, 2 put into the picture 000 give 1, blank, 2.
        if (Accepts(m_positions[i], entered[next])) m_chars[i] = entered[next];
        ++next;
    }
    if (IsMasked()) {
        Refresh(0, false);
        return;
    }
    // With the mask removed, the characters that were entered become the plain text, without the
    // old literals or blanks.
    std::string plain;
    for (const auto& e : entered)
        plain += e;
    TCustomEdit::SetText(plain);
}

bool TCustomMaskEdit::Accepts(const Position& p, const std::string& ch) const {
    // Control characters are refused for every kind, Kind::Any included. The cast matters where
    // char is signed: the first byte of a multi-byte character would be negative there and would
    // look like a control character.
    if (ch.empty() || static_cast<unsigned char>(ch[0]) < 32) return false;
    switch (p.kind) {
    case Kind::Digit:
        return IsAsciiDigit(ch);
    case Kind::DigitSign:
        return IsAsciiDigit(ch) || ch == "+" || ch == "-";
    case Kind::Letter:
        return IsLetter(ch);
    case Kind::AlphaNum:
        return IsLetter(ch) || IsAsciiDigit(ch);
    case Kind::Any:
        return true;
    default:
        return false;
    }
}

// Builds the text as displayed: each position adds its literal, its entered character or the
// blank. This lets the caret and selection, counted in characters, serve as position indexes in
// the editing methods.
std::string TCustomMaskEdit::EditText() const {
    if (!IsMasked()) return m_text;
    std::string t;
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (m_positions[i].kind == Kind::Literal)
            t += m_positions[i].literal;
        else if (m_chars[i].empty())
            t += m_blank;
        else
            t += m_chars[i];
    }
    return t;
}

std::string TCustomMaskEdit::GetText() const {
    if (!IsMasked()) return m_text;
    std::string t;
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (m_positions[i].kind == Kind::Literal) {
            if (m_saveLiterals) t += m_positions[i].literal;
        } else {
            // An empty position is written as a space, not as m_blank, and SetText reads a space
            // back as empty. With 00/00 and only 1 and 2 entered, the result is "12/" plus two
            // spaces, or "12" plus two spaces when literals are not saved.
            t += m_chars[i].empty() ? std::string(" ") : m_chars[i];
        }
    }
    return t;
}

// Reads text in the layout GetText produces, so the two form a round trip. Missing characters
// leave the remaining positions blank, and surplus ones are ignored.
void TCustomMaskEdit::SetText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    const std::vector<std::string> chars = SplitChars(text);
    m_chars.assign(m_positions.size(), std::string());
    size_t next = 0;
    for (size_t i = 0; i < m_positions.size() && next < chars.size(); ++i) {
        const Position& p = m_positions[i];
        if (p.kind == Kind::Literal) {
            // The character is skipped without being compared, so 12-34 fills 00/00 just as 12/34
            // does. When literals are not saved nothing is skipped, and the text is expected to be
            // 1234.
            if (m_saveLiterals) ++next; // the text carries the literal here
            continue;
        }
        // The index advances even if the character is then refused, which keeps the following
        // characters aligned with their positions.
        const std::string& c = chars[next++];
        if (c != " " && Accepts(p, c)) m_chars[i] = c;
    }
    Refresh(0, false);
}

// Checks only for blanks, because Accepts has already tested the characters that SetText,
// SetEditMask and PutChar store. With no positions the result is true.
bool TCustomMaskEdit::IsValid() const {
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i].required && m_chars[i].empty()) return false;
    return true;
}

void TCustomMaskEdit::ValidateEdit() const {
    if (!IsValid()) throw EMaskError("Invalid input value");
}

// caretPos counts characters while SetTextCaret is given a byte offset, so the loop converts one
// to the other. If the first character takes two bytes, caretPos 1 becomes byte 2. A position past
// the end stops at the end of the text.
void TCustomMaskEdit::Refresh(int caretPos, bool byUser) {
    const std::string shown = EditText();
    size_t byte = 0;
    for (int i = 0; i < caretPos && byte < shown.size(); ++i)
        byte = Utf8NextCharPos(shown, byte);
    SetTextCaret(shown, byte, byUser);
}

// The search includes from itself, whereas PrevEditable starts one below its argument. For the
// picture (00), NextEditable(0) is 1, PrevEditable(3) is 2 and PrevEditable(1) is -1.
int TCustomMaskEdit::NextEditable(int from) const {
    for (int i = std::max(0, from); i < static_cast<int>(m_positions.size()); ++i)
        if (m_positions[static_cast<size_t>(i)].kind != Kind::Literal) return i;
    return -1;
}

int TCustomMaskEdit::PrevEditable(int before) const {
    for (int i = std::min(before, static_cast<int>(m_positions.size())) - 1; i >= 0; --i)
        if (m_positions[static_cast<size_t>(i)].kind != Kind::Literal) return i;
    return -1;
}

// Empties the positions from up to but not including to. Nothing moves left to close the gap, so
// the characters behind the range keep their places.
void TCustomMaskEdit::BlankRange(int from, int to) {
    for (int i = std::max(0, from); i < to && i < static_cast<int>(m_positions.size()); ++i)
        m_chars[static_cast<size_t>(i)].clear();
}

// The caret is a position index and changes only when the result is true. A caller can therefore
// refresh with it after a refused character as well.
bool TCustomMaskEdit::PutChar(int& caret, const std::string& ch) {
    const int n = static_cast<int>(m_positions.size());
    // Typing the literal that stands at the caret steps over it.
    if (caret < n && m_positions[static_cast<size_t>(caret)].kind == Kind::Literal &&
        m_positions[static_cast<size_t>(caret)].literal == ch) {
        ++caret;
        return true;
    }
    const int q = NextEditable(caret);
    if (q < 0) return false;
    const Position& p = m_positions[static_cast<size_t>(q)];
    std::string c = ch;
    // The case is changed before the check, so the converted character is both the one tested and
    // the one stored.
    if (p.caseMode == '>')
        c = UpperCase(c);
    else if (p.caseMode == '<')
        c = LowerCase(c);
    if (!Accepts(p, c)) return false;
    m_chars[static_cast<size_t>(q)] = c;
    // The caret jumps over literals to the next editable position. After the last one it stops
    // directly behind the character: in (00), filling position 2 leaves the caret at 3, before the
    // closing bracket.
    const int next = NextEditable(q + 1);
    caret = next < 0 ? q + 1 : next;
    return true;
}

void TCustomMaskEdit::TypeText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::TypeText(text);
        return;
    }
    int caret = SelStart();
    const int selEnd = caret + SelLength();
    // The selection is blanked before the character is tried, so it stays blank even if PutChar
    // refuses the character.
    BlankRange(caret, selEnd);
    PutChar(caret, text);
    Refresh(caret, true);
}

void TCustomMaskEdit::DeleteChar(bool forward) {
    if (!IsMasked()) {
        TCustomEdit::DeleteChar(forward);
        return;
    }
    const int start = SelStart(), len = SelLength();
    if (len > 0) {
        BlankRange(start, start + len);
        Refresh(start, true);
        return;
    }
    if (forward) {
        const int q = NextEditable(start);
        if (q >= 0) m_chars[static_cast<size_t>(q)].clear();
        Refresh(start, true);
        return;
    }
    // Backspace passes over literals and leaves the caret on the position it cleared. With 12/34
    // and the caret at 3, it clears position 1 and shows 1_/34 with the caret at 1.
    const int q = PrevEditable(start);
    if (q < 0) return;
    m_chars[static_cast<size_t>(q)].clear();
    Refresh(q, true);
}

void TCustomMaskEdit::PasteText(const std::string& text) {
    if (!IsMasked()) {
        TCustomEdit::PasteText(text);
        return;
    }
    int caret = SelStart();
    BlankRange(caret, caret + SelLength());
    // Pasting stops at the first character that does not fit and keeps those already placed.
    // Pasting 1a2 at the start of an empty 000 gives 1__ with the caret at 1.
    for (const std::string& ch : SplitChars(Utf8Sanitize(text)))
        if (!PutChar(caret, ch)) break;
    Refresh(caret, true);
}

void TCustomMaskEdit::CutText() {
    if (!IsMasked()) {
        TCustomEdit::CutText();
        return;
    }
    if (SelLength() == 0) return;
    // The selection has to be copied before BlankRange and Refresh replace the text it is taken
    // from.
    Clipboard()->SetAsText(SelText());
    const int start = SelStart();
    BlankRange(start, start + SelLength());
    Refresh(start, true);
}

bool TCustomMaskEdit::EditMessage(TMessage& message) {
    if (IsMasked() && message.Msg == WM_CLEAR) {
        // The length test is needed because DeleteChar(true) without a selection would clear the
        // position at or after the caret. The message counts as handled even when nothing is
        // cleared.
        if (!m_readOnly && SelLength() > 0) DeleteChar(true);
        return true;
    }
    return TCustomEdit::EditMessage(message);
}
