// The numeric edit's editing: the value clamped to its range, the display format applied on exit
// and, with FormatOnEditing, kept while digits, signs, deletes and pastes go into the formatted text.
#include <algorithm>
#include <cmath>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/Clipbrd.h"
#include "vcl/CurrEdit.h"

namespace {

// Plain ASCII comparison, so the bytes of a multi-byte UTF-8 character in the display format are
// not counted as digits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// These are the characters that carry the number and survive a reformat. Caret places are counted
// in them, because separators come and go: in "1,234.5" a caret after the 2 is at place 2 whatever
// the comma does.
bool IsSignificant(char c) {
    return IsDigit(c) || c == '.' || c == '-';
}

// A number in edit text: separators and blanks are ignored; nothing (or a lone sign or point)
// reads as 0.
double ParseNumber(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ',' && c != ' ') s += c;
    if (s.empty() || s == "-" || s == "." || s == "-.") return 0;
    double v = 0;
    // Text that TryStrToFloat turns down reads as 0 as well, so a caller gets a usable number for
    // whatever the field holds.
    return TryStrToFloat(s, v) ? v : 0;
}

// Most significant digits a double carries exactly.
constexpr size_t kMaxDigits = 15;

} // namespace

void TCurrencyEdit::Publish(TClassMeta& meta) {
    using C = TCurrencyEdit;
    vclstd::PublishColorAndText<C>(meta);
    meta.AddProp("ReadOnly", &C::ReadOnly, &C::SetReadOnly);
    meta.AddProp("Value", &C::Value, &C::SetValue);
    meta.AddProp("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
    meta.AddProp("DecimalPlaces", &C::DecimalPlaces, &C::SetDecimalPlaces);
    meta.AddProp("FormatOnEditing", &C::FormatOnEditing, &C::SetFormatOnEditing);
    meta.AddProp("MaxLength", &C::MaxLength, &C::SetMaxLength);
}

// The first text is written straight into m_text and not through SetValue, so no Change runs while
// the object is being built.
TCustomNumEdit::TCustomNumEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    m_alignment = taRightJustify;
    m_text = FormatValue(0, false);
}

bool TCustomNumEdit::Editing() const {
    return HasFocus();
}

// With FormatOnEditing the number of decimals comes from the first section of the display format
// and m_decimalPlaces is not consulted: ",0.00;(,0.00)" gives 2, ",0.##" also 2, and ",0" or an
// empty format 0.
int TCustomNumEdit::EditDecimals() const {
    if (!m_formatOnEditing) return m_decimalPlaces;
    const std::string_view f(m_displayFormat);
    const std::string_view first = f.substr(0, f.find(';'));
    const size_t point = first.find('.');
    if (point == std::string_view::npos) return 0;
    int n = 0;
    for (size_t i = point + 1; i < first.size(); ++i)
        if (first[i] == '0' || first[i] == '#') ++n;
    return n;
}

// There are two forms: the display format, used at rest and also during FormatOnEditing, and the
// plain number with fixed decimals for ordinary typing. With two places 3.5 becomes "3.50" there.
// The blank for zero applies at rest only, so someone typing sees the 0.
std::string TCustomNumEdit::FormatValue(double value, bool editing) const {
    if (!editing || m_formatOnEditing) {
        if (m_zeroEmpty && value == 0 && !editing) return {};
        if (m_displayFormat.empty()) return FloatToStr(value);
        return FormatFloat(m_displayFormat, value);
    }
    const int d = m_decimalPlaces;
    return FormatFloat(d > 0 ? "0." + std::string(static_cast<size_t>(d), '0') : std::string("0"), value);
}

double TCustomNumEdit::Clamp(double v) const {
    return HasRange() ? std::clamp(v, m_minValue, m_maxValue) : v;
}

// m_value is stored before the text is built, and the text may show less of it: 1.239 in a
// two-decimal format reads "1.24" while m_value stays 1.239. The m_settingValue flag makes Change
// keep that stored value where it would otherwise parse the rounded text back. The caret goes to
// the end.
void TCustomNumEdit::SetValue(double value) {
    value = Clamp(value);
    m_negativeZero = false;
    m_value = value;
    TFlagGuard guard(m_settingValue);
    const std::string t = FormatValue(value, Editing());
    SetTextCaret(t, t.size(), false);
}

// Assigned text is taken as a number and then written again in the current form, so "1,250"
// becomes 1250, is clamped, and may come back looking different. Text that is no number sets 0.
void TCustomNumEdit::SetText(const std::string& text) {
    SetValue(ParseNumber(text));
}

// A new format alters the look and not the number, so m_reformatting keeps Change silent while
// SetValue rebuilds the text. The next three setters work the same way.
void TCustomNumEdit::SetDisplayFormat(const std::string& format) {
    m_displayFormat = format;
    TFlagGuard guard(m_reformatting);
    SetValue(m_value);
}

void TCustomNumEdit::SetDecimalPlaces(int places) {
    m_decimalPlaces = std::clamp(places, 0, static_cast<int>(kMaxDigits));
    TFlagGuard guard(m_reformatting);
    SetValue(m_value);
}

// SetValue asks FormatValue for the text with the new flag already in place, so a field that has
// the focus switches between the plain and the formatted number at once.
void TCustomNumEdit::SetFormatOnEditing(bool on) {
    m_formatOnEditing = on;
    TFlagGuard guard(m_reformatting);
    SetValue(m_value);
}

void TCustomNumEdit::SetZeroEmpty(bool on) {
    m_zeroEmpty = on;
    TFlagGuard guard(m_reformatting);
    SetValue(m_value);
}

// Two flags decide what a text change means. Under m_reformatting nothing is reported and m_value
// stays; under m_settingValue the change is reported but the value already stored is kept; with
// neither, the user edited the text and the value is read from it.
void TCustomNumEdit::Change() {
    if (m_reformatting) return;
    if (!m_settingValue) m_value = ParseNumber(m_text);
    TCustomEdit::Change();
}

// Entering turns "1,234.50" into "1234.50" without reporting a change. The editing form is asked
// for with an explicit true, so the result does not depend on whether HasFocus already answers
// true at this moment.
void TCustomNumEdit::DoEnter() {
    if (!m_formatOnEditing) {
        // The plain number while typing.
        TFlagGuard guard(m_reformatting);
        TFlagGuard setting(m_settingValue);
        const std::string t = FormatValue(m_value, true);
        SetTextCaret(t, t.size(), false);
    }
    TCustomEdit::DoEnter();
}

void TCustomNumEdit::DoExit() {
    // The display format comes back; a value outside the range is brought into it, and that
    // change is the user's.
    m_negativeZero = false;
    // The range is enforced here and not during typing. SetValue picks the form through Editing(),
    // so the display format returns on exit provided HasFocus already answers false. If the value
    // was in range, the rewrite is silent.
    const double v = Clamp(m_value);
    if (v != m_value) {
        SetValue(v);
    } else {
        TFlagGuard guard(m_reformatting);
        SetValue(v);
    }
    TCustomEdit::DoExit();
}

// ---- editing ----

int TCustomNumEdit::SignificantBefore(size_t byte) const {
    // Turns a byte offset into a count of significant characters. In "-1,234.50" offset 4, just
    // after the 2, gives 3: the sign, the 1 and the 2. An offset past the end counts the whole
    // text.
    int n = 0;
    for (size_t i = 0; i < byte && i < m_text.size(); ++i)
        if (IsSignificant(m_text[i])) ++n;
    return n;
}

// Takes the formatted text apart: "-1,234.50" gives true, "1234" and "50". A minus counts wherever
// the format puts it, and everything that is not a digit, sign or point is skipped.
void TCustomNumEdit::Split(bool& negative, std::string& intDigits, std::string& decimals) const {
    negative = m_text.find('-') != std::string::npos;
    intDigits.clear();
    decimals.clear();
    bool afterPoint = false;
    for (char c : m_text) {
        if (c == '.')
            afterPoint = true;
        else if (IsDigit(c))
            (afterPoint ? decimals : intDigits) += c;
    }
}

// Rebuilds the whole text from its parts and places the caret after caretDigits significant
// characters. A refused edit returns false before anything is stored, so text, caret and
// m_negativeZero stay as they were. The other formatted edits come through here to change the
// text.
bool TCustomNumEdit::ApplyFormatted(bool negative, std::string intDigits, std::string decimals,
                                    int caretDigits) {
    const int signLen = negative ? 1 : 0;
    if (intDigits.empty()) {
        intDigits = "0";
        caretDigits = std::max(caretDigits, signLen + 1); // after the zero, so typing replaces it
    }
    // Leading zeros go; the caret keeps its place among the digits that stay.
    while (intDigits.size() > 1 && intDigits[0] == '0') {
        // Typing 5 after a lone zero arrives as "05" with the caret at 2 and leaves as "5" with
        // the caret at 1. A caret at or before the sign has no digit to its left and is not moved.
        intDigits.erase(0, 1);
        if (caretDigits > signLen) --caretDigits;
    }
    const size_t places = static_cast<size_t>(EditDecimals());
    // Fills up or cuts to the places of the format without rounding: with two places "5" becomes
    // "50" and "505" becomes "50".
    decimals.resize(places, '0');
    // The decimals count too, so a two-place format leaves room for 13 integer digits.
    if (intDigits.size() + decimals.size() > kMaxDigits) return false;
    const std::string plain =
        std::string(negative ? "-" : "") + intDigits + (places ? "." + decimals : std::string());
    const double v = StrToFloat(plain);
    // A minus is the one range rule applied while typing. Other values may be out of range for the
    // moment, or with a minimum of 10 nobody could type the 5 of 50.
    if (HasRange() && m_minValue >= 0 && negative) return false;
    std::string text = FormatFloat(m_displayFormat.empty() ? "0" : m_displayFormat, v);
    // A zero has no sign of its own to show, so it is added by hand. That lets the user type the
    // minus first: "0.00" becomes "-0.00", and the digits that follow make a negative number.
    if (negative && v == 0) text = "-" + text;
    if (m_maxLength > 0 && static_cast<int>(Utf8Length(text)) > m_maxLength) return false;
    // Walks the new text until caretDigits significant characters are passed. For "12,345.00" and
    // 5 it stops at byte 6, after the 5, the comma having been crossed without counting.
    size_t byte = 0;
    for (int seen = 0; byte < text.size() && seen < caretDigits; ++byte)
        if (IsSignificant(text[byte])) ++seen;
    m_negativeZero = negative && v == 0;
    SetTextCaret(text, byte, true);
    return true;
}

// The edit is tried on a copy and reaches the real text only if the whole result is acceptable.
// With two decimals, a 5 typed at the end of "12.34" is dropped. A lone "-" or "." passes, since
// ParseNumber reads it as 0.
void TCustomNumEdit::ReplaceSelectionPlain(const std::string& s) {
    std::string candidate = m_text;
    candidate.replace(SelStartByte(), SelEndByte() - SelStartByte(), s);
    // Only a sign at the start, digits, one point and at most the allowed decimals.
    size_t i = 0;
    if (i < candidate.size() && candidate[i] == '-') {
        if (HasRange() && m_minValue >= 0) return;
        ++i;
    }
    size_t digits = 0;
    bool point = false;
    int decimals = 0;
    for (; i < candidate.size(); ++i) {
        const char c = candidate[i];
        if (IsDigit(c)) {
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point && m_decimalPlaces > 0) {
            point = true;
        } else {
            return;
        }
    }
    if (decimals > m_decimalPlaces || digits > kMaxDigits) return;
    // The candidate holds nothing but ASCII by now, so its byte count is its character count.
    if (m_maxLength > 0 && static_cast<int>(candidate.size()) > m_maxLength) return;
    ReplaceBytes(SelStartByte(), SelEndByte(), s, true);
}

void TCustomNumEdit::RemoveSelection(bool& negative, std::string& intDigits, std::string& decimals,
                                     int& caret) const {
    // The selected digits and sign go; the point stays, and the caret stands where they began.
    const int a = SignificantBefore(SelStartByte()), b = SignificantBefore(SelEndByte());
    // sig has to match the significant characters of m_text one for one, or a and b would point at
    // the wrong places. So the point goes in only if the text has one. Selecting "34.5" in
    // "1,234.50" gives a = 2 and b = 6, "1234.50" shrinks to "12.0", and the caret is 2.
    const bool hasPoint = m_text.find('.') != std::string::npos;
    const std::string sig =
        std::string(negative ? "-" : "") + intDigits + (hasPoint ? "." + decimals : std::string());
    std::string kept;
    for (int i = 0; i < static_cast<int>(sig.size()); ++i)
        if (i < a || i >= b || sig[static_cast<size_t>(i)] == '.') kept += sig[static_cast<size_t>(i)];
    negative = !kept.empty() && kept[0] == '-';
    const size_t from = negative ? 1 : 0;
    const size_t point = kept.find('.');
    intDigits = kept.substr(from, (point == std::string::npos ? kept.size() : point) - from);
    decimals = point == std::string::npos ? std::string() : kept.substr(point + 1);
    caret = a;
}

void TCustomNumEdit::TypeText(const std::string& text) {
    if (text.size() != 1) return; // numbers take ASCII characters only
    const char ch = text[0];
    if (ch == ',') return; // the separators are the format's
    if (!m_formatOnEditing) {
        if (IsDigit(ch) || ch == '.' || ch == '-') ReplaceSelectionPlain(text);
        return;
    }
    if (!IsDigit(ch) && ch != '.' && ch != '-') return;
    bool negative = false;
    std::string intDigits, decimals;
    Split(negative, intDigits, decimals);
    // From here the caret is a count of significant characters. RemoveSelection changes just these
    // local parts, and m_text stays whole until ApplyFormatted accepts the result.
    int caret = SignificantBefore(m_caret);
    const bool selected = SelEndByte() > SelStartByte();
    if (selected) RemoveSelection(negative, intDigits, decimals, caret);
    const int sign = negative ? 1 : 0;
    const int intEnd = sign + static_cast<int>(intDigits.size());
    if (IsDigit(ch)) {
        if (caret <= intEnd) {
            // In "1,234.50" with the caret after the 2, typing 9 inserts at 2 and yields
            // "12,934.50" with the caret after the 9. A caret in front of the minus gives a
            // negative difference, and the digit then goes right behind the sign.
            const int k = std::max(0, caret - sign);
            intDigits.insert(static_cast<size_t>(k), 1, ch);
            ApplyFormatted(negative, intDigits, decimals, sign + k + 1);
            return;
        }
        // In the decimals a digit takes the place of the one after the caret.
        const int j = caret - intEnd - 1;
        // The extra 1 in j stands for the point. In "12.50" with the caret after the point, caret
        // is 3 and intEnd 2, so j is 0 and typing 7 gives "12.70". Behind the last decimal the
        // digit is dropped.
        if (j >= 0 && j < EditDecimals()) {
            decimals.resize(static_cast<size_t>(EditDecimals()), '0');
            decimals[static_cast<size_t>(j)] = ch;
            ApplyFormatted(negative, intDigits, decimals, caret + 1);
        } else if (selected) {
            ApplyFormatted(negative, intDigits, decimals, caret);
        }
        return;
    }
    if (ch == '-') {
        if (HasRange() && m_minValue >= 0) return;
        // A minus flips the sign wherever the caret is, and the caret shifts by the one character
        // gained or lost to stay beside the same digit.
        ApplyFormatted(!negative, intDigits, decimals, std::max(0, caret + (negative ? -1 : 1)));
        return;
    }
    // "." goes into the decimals.
    if (selected) ApplyFormatted(negative, intDigits, decimals, caret);
    // The point is looked up afresh, as ApplyFormatted may just have rewritten the text. If the
    // format shows none, the key has no further effect.
    const size_t point = m_text.find('.');
    if (point != std::string::npos) SetSelBytes(point + 1, point + 1);
}

void TCustomNumEdit::DeleteFormatted(bool forward) {
    bool negative = false;
    std::string intDigits, decimals;
    Split(negative, intDigits, decimals);
    if (SelEndByte() > SelStartByte()) {
        int caret = 0;
        RemoveSelection(negative, intDigits, decimals, caret);
        ApplyFormatted(negative, intDigits, decimals, caret);
        return;
    }
    const int sign = negative ? 1 : 0;
    const int intEnd = sign + static_cast<int>(intDigits.size());
    size_t c = m_caret;
    // Separators and the point are stepped over, not deleted.
    if (forward) {
        // Delete in front of a separator acts on the digit behind it: in "1,234" with the caret
        // after the 1, the 2 goes and "134" remains.
        while (c < m_text.size() && (m_text[c] == ',' || m_text[c] == ' '))
            ++c;
        if (c >= m_text.size()) return;
        if (m_text[c] == '.') {
            SetSelBytes(c + 1, c + 1);
            return;
        }
    } else {
        while (c > 0 && (m_text[c - 1] == ',' || m_text[c - 1] == ' '))
            --c;
        if (c == 0) return;
        if (m_text[c - 1] == '.') {
            SetSelBytes(c - 1, c - 1);
            return;
        }
    }
    const size_t at = forward ? c : c - 1; // the character that goes
    const int s = SignificantBefore(at);
    if (m_text[at] == '-') {
        ApplyFormatted(false, intDigits, decimals, 0);
        return;
    }
    // Other text from the format, such as a unit or currency sign, cannot be deleted.
    if (!IsDigit(m_text[at])) return;
    if (s < intEnd)
        intDigits.erase(static_cast<size_t>(s - sign), 1);
    else
        decimals.erase(static_cast<size_t>(s - intEnd - 1), 1); // the rest moves up, a zero comes in
    // The caret stays where the removed digit was. Backspace on the 5 of "5.00" leaves no integer
    // digits, and ApplyFormatted turns that into "0.00" with the caret after the zero.
    ApplyFormatted(negative, intDigits, decimals, s);
}

void TCustomNumEdit::DeleteChar(bool forward) {
    if (!m_formatOnEditing) {
        TCustomEdit::DeleteChar(forward);
        return;
    }
    DeleteFormatted(forward);
}

// A plain paste is accepted or refused as a whole. A formatted one is typed character by
// character: the first takes the place of the selection, "." jumps to the decimals and "-" flips
// the sign. Pasting "1,250.75" over a selected "0.00" in a two-place format gives "1,250.75". Text
// without any usable character leaves the selection alone.
void TCustomNumEdit::PasteText(const std::string& text) {
    std::string s;
    for (char c : text)
        if (IsDigit(c) || c == '.' || c == '-') s += c;
    if (!m_formatOnEditing) {
        if (!s.empty()) ReplaceSelectionPlain(s);
        return;
    }
    for (char c : s)
        TypeText(std::string(1, c));
}

void TCustomNumEdit::CutText() {
    if (!m_formatOnEditing) {
        TCustomEdit::CutText();
        return;
    }
    if (SelEndByte() == SelStartByte()) return;
    // The copy comes first, because the deletion changes the text and the selection. An empty
    // selection has already returned, leaving the clipboard as it was.
    Clipboard()->SetAsText(SelText());
    DeleteChar(true);
}

bool TCustomNumEdit::EditMessage(TMessage& message) {
    // Clearing is taken over here so that the formatted text is rebuilt after the deletion. It
    // counts as handled even if the field is read-only or nothing is selected.
    if (message.Msg == WM_CLEAR && m_formatOnEditing) {
        if (!m_readOnly && SelEndByte() > SelStartByte()) DeleteChar(true);
        return true;
    }
    return TCustomEdit::EditMessage(message);
}
