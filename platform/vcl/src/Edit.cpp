// TCustomEdit: text, selection and caret counted in characters over UTF-8 bytes, word moves, undo,
// clipboard, password characters, and its window procedure, mouse handling and painting.
#include <algorithm>

#include "Internal.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/Clipbrd.h"
#include "vcl/StdCtrls.h"

namespace {

template <class C> void PublishEditKind(TClassMeta& meta) {
    meta.AddProp("ReadOnly", &C::ReadOnly, &C::SetReadOnly);
    vclstd::PublishColorAndText<C>(meta);
    meta.AddProp("MaxLength", &C::MaxLength, &C::SetMaxLength);
    meta.AddProp("AutoSelect", &C::AutoSelect, &C::SetAutoSelect);
    meta.AddEventProp("OnChange", &C::OnChange);
}

// Word characters for Ctrl+arrows and double clicks: anything but blanks and ASCII punctuation.
bool IsWordByte(unsigned char b) {
    // Every byte of a non-ASCII character has the high bit set, so testing the first byte of a
    // character is enough to class the whole of it.
    if (b >= 0x80) return true;
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

} // namespace

void TEdit::Publish(TClassMeta& meta) {
    PublishEditKind<TEdit>(meta);
}

void TMemo::Publish(TClassMeta& meta) {
    PublishEditKind<TMemo>(meta);
    meta.AddProp("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
    meta.AddProp("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
}

// Gathers the bytes of one UTF-8 character that already wait in the queue as separate WM_CHAR
// messages. A lead byte of 0xE2 asks for two more. The result is shorter than that when they have
// not arrived yet, and the caller has to check its size.
std::string CollectTypedCharacter(HWND wnd, char lead) {
    std::string ch(1, lead);
    int need = Utf8ContinuationCount(static_cast<unsigned char>(lead));
    while (need > 0) {
        TMessage m;
        // The message is looked at before it is removed, so a WM_CHAR that does not continue this
        // character stays queued for normal handling.
        if (!PeekMessage(m, wnd, WM_CHAR, WM_CHAR, PM_NOREMOVE)) break;
        if (!vclstd::IsContinuationByte(static_cast<unsigned char>(m.WParam))) break;
        PeekMessage(m, wnd, WM_CHAR, WM_CHAR, PM_REMOVE);
        ch += static_cast<char>(static_cast<unsigned char>(m.WParam));
        --need;
    }
    return ch;
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    m_color = clWindow;
    m_cursor = crIBeam;
    m_width = 121;
    m_height = 21;
}

void TCustomEdit::SetText(const std::string& text) {
    SetTextCaret(text, 0, false);
}

// Text changes made in this class end here, so undo, caret, scrolling and the change event stay in
// step. Undo holds a single step: a user change saves the state before it, and a change by code
// discards it. When the text is the same, only the caret and the selection move.
void TCustomEdit::SetTextCaret(const std::string& text, size_t caret, bool byUser) {
    const bool changed = text != m_text;
    if (changed) {
        if (byUser) {
            // Has to run before TControl::SetText, while m_text and m_caret still describe the old
            // state.
            m_undoText = m_text;
            m_undoCaret = m_caret;
            m_canUndo = true;
        } else {
            m_canUndo = false;
        }
        TControl::SetText(text);
    }
    // Clamped against the new text and moved back to a character start, so that later byte
    // arithmetic does not split a character.
    caret = Utf8BoundaryAtOrBefore(m_text, std::min(caret, m_text.size()));
    m_anchor = m_caret = caret;
    ScrollCaretIntoView();
    Invalidate();
    // The handler runs last, so it sees the new text, caret and modified flag. A change made by
    // code clears that flag.
    if (changed) {
        m_modified = byUser;
        Change();
    }
}

// Replaces the bytes from..to and leaves the caret after the insertion: "abcd" with 1, 3 and "X"
// gives "aXd" and caret 2. Out-of-range positions are clamped and a to before from counts as an
// empty range. The caret is advanced by the size of the text after case conversion, which is what
// was really inserted.
void TCustomEdit::ReplaceBytes(size_t from, size_t to, const std::string& s, bool byUser) {
    from = std::min(from, m_text.size());
    to = std::clamp(to, from, m_text.size());
    const std::string ins = ApplyCharCase(s);
    std::string t = m_text;
    t.replace(from, to - from, ins);
    SetTextCaret(t, from + ins.size(), byUser);
}

void TCustomEdit::Change() {
    if (CanFireEvents() && OnChange) OnChange(this);
}

void TCustomEdit::SetReadOnly(bool on) {
    if (on == m_readOnly) return;
    m_readOnly = on;
    Invalidate();
}

// Zero or less means no limit. Text that is already longer is not cut; the limit is applied to
// typing and pasting through RoomLeft.
void TCustomEdit::SetMaxLength(int chars) {
    m_maxLength = std::max(0, chars);
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
    if (c == m_charCase) return;
    m_charCase = c;
    // Existing text is converted at once as a change by code, which drops the undo step if
    // anything differs. Going back to ecNormal leaves the text as it is.
    if (c != ecNormal) {
        const size_t caret = m_caret;
        SetTextCaret(ApplyCharCase(m_text), caret, false);
    }
}

void TCustomEdit::SetPasswordChar(char c) {
    m_passwordChar = c;
    Invalidate();
}

void TCustomEdit::SetHideSelection(bool on) {
    m_hideSelection = on;
    Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle s) {
    m_borderStyle = s;
    Invalidate();
}

void TCustomEdit::SetAlignment(TAlignment a) {
    m_alignment = a;
    Invalidate();
}

std::string TCustomEdit::ApplyCharCase(const std::string& s) const {
    switch (m_charCase) {
    case ecUpperCase:
        return UpperCase(s);
    case ecLowerCase:
        return LowerCase(s);
    default:
        return s;
    }
}

size_t TCustomEdit::CharToByte(int chars) const {
    return chars <= 0 ? 0 : Utf8CharOffset(m_text, static_cast<size_t>(chars));
}

// Counts the characters that start before the byte position: in "aéb", where é takes two bytes,
// byte 3 is character 2.
int TCustomEdit::ByteToChar(size_t bytes) const {
    return static_cast<int>(Utf8Length(std::string_view(m_text).substr(0, std::min(bytes, m_text.size()))));
}

// The anchor is the fixed end of the selection and the caret the moving one, so the anchor may lie
// after the caret. Equal values mean no selection. Both are brought to character starts before the
// comparison, so a call that changes nothing causes no repaint.
void TCustomEdit::SetSelBytes(size_t anchor, size_t caret) {
    anchor = Utf8BoundaryAtOrBefore(m_text, std::min(anchor, m_text.size()));
    caret = Utf8BoundaryAtOrBefore(m_text, std::min(caret, m_text.size()));
    if (anchor == m_anchor && caret == m_caret) return;
    m_anchor = anchor;
    m_caret = caret;
    ScrollCaretIntoView();
    Invalidate();
}

int TCustomEdit::SelStart() const {
    return ByteToChar(SelStartByte());
}
int TCustomEdit::SelLength() const {
    return ByteToChar(SelEndByte()) - ByteToChar(SelStartByte());
}
int TCustomEdit::CaretPos() const {
    return ByteToChar(m_caret);
}

void TCustomEdit::SetSelStart(int pos) {
    const size_t b = CharToByte(std::max(0, pos));
    SetSelBytes(b, b);
}

void TCustomEdit::SetSelLength(int len) {
    const int start = SelStart();
    // The caret ends up at the end of the selection, and a negative length counts as 0.
    SetSelBytes(CharToByte(start), CharToByte(start + std::max(0, len)));
}

void TCustomEdit::GetSel(int& start, int& end) const {
    start = SelStart();
    end = start + SelLength();
}

void TCustomEdit::SetSel(int start, int end) {
    if (start < 0) { // no selection: the caret stays where it is
        SetSelBytes(m_caret, m_caret);
        return;
    }
    // A negative end stands for the end of the text, so SetSel(0, -1) selects everything.
    const size_t e = end < 0 ? m_text.size() : CharToByte(end);
    SetSelBytes(CharToByte(start), e);
}

std::string TCustomEdit::SelText() const {
    return m_text.substr(SelStartByte(), SelEndByte() - SelStartByte());
}

void TCustomEdit::SetSelText(const std::string& text) {
    // Counts as a change by code: it cannot be undone, and neither the read-only state nor the
    // maximum length is consulted.
    ReplaceBytes(SelStartByte(), SelEndByte(), text, false);
}

void TCustomEdit::SelectAll() {
    SetSelBytes(0, m_text.size());
}
void TCustomEdit::ClearSelection() {
    // Sent as a message, like the clipboard calls below, so that the read-only and password checks
    // in EditMessage apply to callers too.
    Perform(WM_CLEAR);
}
void TCustomEdit::Clear() {
    SetText("");
}
void TCustomEdit::CopyToClipboard() {
    Perform(WM_COPY);
}
void TCustomEdit::CutToClipboard() {
    Perform(WM_CUT);
}
void TCustomEdit::PasteFromClipboard() {
    Perform(WM_PASTE);
}

void TCustomEdit::Undo() {
    if (!m_canUndo) return;
    // The copy is needed because SetTextCaret takes the text by reference and overwrites
    // m_undoText before it uses it. As that call also saves the present text as the new undo step,
    // a second Undo brings back what the first one removed.
    const std::string text = m_undoText;
    SetTextCaret(text, m_undoCaret, true);
}

// Characters that can still be entered, or -1 for no limit. Selected ones count as free because
// the input replaces them: with a limit of 10, 8 characters and 3 selected, 5 are used and 5 are
// left.
int TCustomEdit::RoomLeft() const {
    if (m_maxLength <= 0) return -1;
    const int used = static_cast<int>(Utf8Length(m_text)) - SelLength();
    return std::max(0, m_maxLength - used);
}

// ---- window procedure ----

void TCustomEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR: {
        // The key events run user code that may free this control, so the token is copied first
        // and checked before any member is touched again.
        TAliveToken alive = m_alive;
        TWinControl::WndProc(message); // key preview and the key events; 0 when swallowed
        if (alive.expired() || message.WParam == 0) return;
        EditMessage(message);
        return;
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_SETREADONLY:
    case EM_SETSEL:
    case EM_GETSEL:
    case EM_REPLACESEL:
    case EM_LIMITTEXT:
        EditMessage(message);
        return;
    case WM_KILLFOCUS:
        // A half-received character or a drag in progress must not carry on when the focus comes
        // back.
        m_pendingChar.clear();
        m_mouseSelecting = false;
        TWinControl::WndProc(message);
        return;
    default:
        TWinControl::WndProc(message);
    }
}

// Carries out the editing messages and returns whether the message was one it handles. WndProc
// calls it for keys only after the key events have let them through.
bool TCustomEdit::EditMessage(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return EditKeyDown(static_cast<Word>(message.WParam), KeyDataToShiftState(message.LParam));
    case WM_CHAR:
        EditChar(static_cast<char>(static_cast<unsigned char>(message.WParam)));
        return true;
    case WM_COPY:
        // With a password character set nothing reaches the clipboard, and its former content
        // stays.
        if (SelEndByte() > SelStartByte() && m_passwordChar == 0) Clipboard()->SetAsText(SelText());
        return true;
    case WM_CUT:
        if (!m_readOnly) CutText();
        return true;
    case WM_PASTE:
        if (!m_readOnly && Clipboard()->HasText()) PasteText(Clipboard()->AsText());
        return true;
    case WM_CLEAR:
        if (!m_readOnly && SelEndByte() > SelStartByte())
            ReplaceBytes(SelStartByte(), SelEndByte(), "", true);
        return true;
    case WM_UNDO:
        if (!m_readOnly) Undo();
        message.Result = 1;
        return true;
    case EM_SETREADONLY:
        SetReadOnly(message.WParam != 0);
        message.Result = 1;
        return true;
    case EM_SETSEL:
        // The value goes through a signed type so that a -1 sent by the caller arrives as a
        // negative position.
        SetSel(static_cast<int>(static_cast<intptr_t>(message.WParam)), static_cast<int>(message.LParam));
        return true;
    case EM_GETSEL: {
        int s = 0, e = 0;
        GetSel(s, e);
        if (message.WParam) *reinterpret_cast<int*>(message.WParam) = s;
        if (message.LParam) *reinterpret_cast<int*>(message.LParam) = e;
        // The result packs both positions into 16 bits each, so 2 to 5 gives 0x00050002. Larger
        // positions are complete only through the two pointers, either of which may be null.
        message.Result = static_cast<LRESULT>((s & 0xFFFF) | ((e & 0xFFFF) << 16));
        return true;
    }
    case EM_REPLACESEL:
        // LParam has to point to a std::string, not to a plain character array; null is ignored.
        if (message.LParam)
            ReplaceBytes(SelStartByte(), SelEndByte(), *reinterpret_cast<const std::string*>(message.LParam),
                         true);
        return true;
    case EM_LIMITTEXT:
        SetMaxLength(static_cast<int>(message.WParam));
        return true;
    default:
        return false;
    }
}

// Returns false for keys it leaves alone, among them all combinations with Alt.
bool TCustomEdit::EditKeyDown(Word key, TShiftState shift) {
    if (shift & ssAlt) return false;
    const bool extend = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends move
    // and the selection is gone.
    auto moveTo = [&](size_t pos) { SetSelBytes(extend ? m_anchor : pos, pos); };
    switch (key) {
    case VK_LEFT: {
        // A plain arrow key on a selection only collapses it to the side of the arrow, without a
        // further step.
        if (!extend && !ctrl && m_anchor != m_caret) {
            moveTo(SelStartByte());
            return true;
        }
        // With Ctrl in "one two" and the caret at 7, p starts at 6 on a word character and walks
        // back to 4, where the character before it is a blank.
        size_t p = Utf8PrevCharPos(m_text, m_caret);
        if (ctrl) {
            // To the start of the word before the caret.
            while (p > 0 && !IsWordByte(static_cast<unsigned char>(m_text[p])))
                p = Utf8PrevCharPos(m_text, p);
            while (p > 0 && IsWordByte(static_cast<unsigned char>(m_text[Utf8PrevCharPos(m_text, p)])))
                p = Utf8PrevCharPos(m_text, p);
        }
        moveTo(p);
        return true;
    }
    case VK_RIGHT: {
        if (!extend && !ctrl && m_anchor != m_caret) {
            moveTo(SelEndByte());
            return true;
        }
        size_t p = Utf8NextCharPos(m_text, m_caret);
        // The Ctrl search starts again from the caret, not from the next character: in "a b" with
        // the caret at 1 it stops at 2, while a start at 2 would run over "b" to the end.
        if (ctrl) {
            // To the start of the next word.
            p = m_caret;
            while (p < m_text.size() && IsWordByte(static_cast<unsigned char>(m_text[p])))
                p = Utf8NextCharPos(m_text, p);
            while (p < m_text.size() && !IsWordByte(static_cast<unsigned char>(m_text[p])))
                p = Utf8NextCharPos(m_text, p);
        }
        moveTo(p);
        return true;
    }
    case VK_HOME:
        moveTo(0);
        return true;
    case VK_END:
        moveTo(m_text.size());
        return true;
    case VK_DELETE:
        // The cut message tests the read-only state itself; the plain delete has to do so here.
        if (extend)
            Perform(WM_CUT);
        else if (!m_readOnly)
            DeleteChar(true);
        return true;
    case VK_INSERT:
        if (extend)
            Perform(WM_PASTE);
        else if (ctrl)
            Perform(WM_COPY);
        return true;
    default:
        return false;
    }
}

// Takes one byte per call. A character of several bytes is either completed at once from the queue
// or kept in m_pendingChar until later calls bring the rest.
void TCustomEdit::EditChar(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    if (vclstd::IsContinuationByte(b)) {
        // The rest of a character whose lead byte came earlier; a stray one is dropped.
        if (m_pendingChar.empty()) return;
        m_pendingChar += ch;
        const size_t need =
            static_cast<size_t>(Utf8ContinuationCount(static_cast<unsigned char>(m_pendingChar[0]))) + 1;
        if (m_pendingChar.size() < need) return;
        std::string whole;
        // The swap empties m_pendingChar before TypeText runs, so a change handler already finds
        // the control ready for the next character.
        whole.swap(m_pendingChar);
        if (!m_readOnly) TypeText(whole);
        return;
    }
    // Any byte that is not a continuation ends an unfinished character, which is dropped.
    m_pendingChar.clear();
    // Control codes come before the read-only test, so that selecting all and copying still work
    // in a read-only edit.
    switch (b) {
    case 1:
        SelectAll();
        return; // Ctrl+A
    case 3:
        Perform(WM_COPY);
        return; // Ctrl+C
    case 8:     // Backspace
        if (!m_readOnly) DeleteChar(false);
        return;
    case 22:
        Perform(WM_PASTE);
        return; // Ctrl+V
    case 24:
        Perform(WM_CUT);
        return; // Ctrl+X
    case 26:
        Perform(WM_UNDO);
        return; // Ctrl+Z
    default:
        break;
    }
    if (b < 32 || b == 127 || m_readOnly) return;
    if (b < 0x80) {
        TypeText(std::string(1, ch));
        return;
    }
    const size_t need = static_cast<size_t>(Utf8ContinuationCount(b)) + 1;
    if (need == 1) return; // a byte that starts no character
    // Reading ahead lets the character go in as one change with one undo step. If bytes are
    // missing, the part is kept and the branch for continuation bytes above finishes it.
    std::string whole = CollectTypedCharacter(InputHandle(), ch);
    if (whole.size() < need) {
        m_pendingChar = whole; // the rest is still to come
        return;
    }
    TypeText(whole);
}

// The selection is replaced, so at a full limit typing still works as long as enough characters
// are selected.
void TCustomEdit::TypeText(const std::string& text) {
    const int room = RoomLeft();
    if (room >= 0 && static_cast<int>(Utf8Length(text)) > room) return; // refused whole
    ReplaceBytes(SelStartByte(), SelEndByte(), text, true);
}

// A selection is deleted whatever the direction. Otherwise the neighbouring character goes with
// all its bytes, and at either end of the text nothing happens. Callers check the read-only state.
void TCustomEdit::DeleteChar(bool forward) {
    if (SelEndByte() > SelStartByte()) {
        ReplaceBytes(SelStartByte(), SelEndByte(), "", true);
        return;
    }
    if (forward) {
        if (m_caret < m_text.size()) ReplaceBytes(m_caret, Utf8NextCharPos(m_text, m_caret), "", true);
    } else if (m_caret > 0) {
        ReplaceBytes(Utf8PrevCharPos(m_text, m_caret), m_caret, "", true);
    }
}

void TCustomEdit::PasteText(const std::string& text) {
    // Done first, because the steps below move from character to character and store the result in
    // the text.
    std::string s = Utf8Sanitize(text);
    if (MultiLine()) {
        // The pair has to be replaced before the single "\r", or each "\r\n" would turn into two
        // line breaks.
        s = StringReplace(s, "\r\n", "\n");
        s = StringReplace(s, "\r", "\n");
    } else {
        // A single-line edit takes the text up to the first line break.
        const size_t br = s.find_first_of("\r\n");
        if (br != std::string::npos) s.resize(br);
    }
    const int room = RoomLeft();
    // Cut by characters, not bytes: with room for 2, "aéb" keeps its first 3 bytes. Unlike typing,
    // pasting takes the part that fits.
    if (room >= 0) {
        size_t b = 0;
        for (int i = 0; i < room && b < s.size(); ++i)
            b = Utf8NextCharPos(s, b);
        s.resize(b);
    }
    // With a selection an empty paste goes on and deletes it; with none there is nothing to
    // change, and the undo step is left alone.
    if (s.empty() && SelEndByte() == SelStartByte()) return;
    ReplaceBytes(SelStartByte(), SelEndByte(), s, true);
}

void TCustomEdit::CutText() {
    if (SelEndByte() == SelStartByte()) return;
    // A password is removed from the edit but not put on the clipboard.
    if (m_passwordChar == 0) Clipboard()->SetAsText(SelText());
    ReplaceBytes(SelStartByte(), SelEndByte(), "", true);
}

// ---- focus and mouse ----

void TCustomEdit::DoEnter() {
    if (m_autoSelect && !MultiLine()) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::DoExit() {
    m_pendingChar.clear();
    TWinControl::DoExit();
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        const size_t b = ByteAtPoint(x, y);
        if (shift & ssDouble) {
            // A double click selects the word under the mouse.
            size_t from = b, to = b;
            // The left end tests the character before it and the right end the one at it: in "one
            // two" a double click at 5 gives 4 to 7. Between two non-word characters both stay put
            // and the selection is empty.
            while (from > 0 && IsWordByte(static_cast<unsigned char>(m_text[Utf8PrevCharPos(m_text, from)])))
                from = Utf8PrevCharPos(m_text, from);
            while (to < m_text.size() && IsWordByte(static_cast<unsigned char>(m_text[to])))
                to = Utf8NextCharPos(m_text, to);
            SetSelBytes(from, to);
        } else {
            // Shift extends from the old anchor. Only this branch starts a drag, so moving the
            // mouse after a double click keeps the selected word.
            SetSelBytes((shift & ssShift) ? m_anchor : b, b);
            m_mouseSelecting = true;
        }
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomEdit::MouseMove(TShiftState shift, int x, int y) {
    // The button state is tested too, so a flag left over from a missed release does not select on
    // a bare move.
    if (m_mouseSelecting && (shift & ssLeft)) SetSelBytes(m_anchor, ByteAtPoint(x, y));
    TWinControl::MouseMove(shift, x, y);
}

void TCustomEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) m_mouseSelecting = false;
    TWinControl::MouseUp(button, shift, x, y);
}

void TCustomEdit::FontChanged() {
    TWinControl::FontChanged();
    // The scroll offset is in pixels, so it is worked out again when the character widths change.
    ScrollCaretIntoView();
}

void TCustomEdit::Resize() {
    TWinControl::Resize();
    ScrollCaretIntoView();
}

// ---- layout and painting ----

std::string TCustomEdit::DisplayText() const {
    if (m_passwordChar == 0) return m_text;
    // One password character stands for each character of the text, not for each byte, so an
    // offset into the shown text is then a character index.
    return std::string(Utf8Length(m_text), m_passwordChar);
}

TCanvas& TCustomEdit::Measure() const {
    TCanvas& c = MeasuringCanvas();
    // The canvas is obtained by reference from outside the class, so the font is set for each
    // measurement instead of relying on an earlier one.
    c.Font = m_font;
    return c;
}

int TCustomEdit::LineHeight() const {
    return Measure().TextHeight("Wg");
}

TRect TCustomEdit::TextRect() const {
    TRect r = ClientRect();
    // The sunken border takes 2 pixels and the text keeps 1 more at each side: a bordered client
    // area from 0 to 121 leaves 3 to 118 for it.
    const int b = m_borderStyle == bsSingle ? 2 : 0;
    return Rect(r.Left + b + 1, r.Top + b, r.Right - b - 1, r.Bottom - b);
}

int TCustomEdit::TextX(const std::string& shown, size_t from, size_t pos) {
    if (pos <= from) return 0;
    return Measure().TextWidth(shown.substr(from, pos - from));
}

namespace {
// Offsets of the shown text for positions of the text (password characters are one byte each).
size_t ShownOffset(const std::string& text, char passwordChar, size_t byte) {
    // Without a password character both texts are the same. With one, byte 3 of "aéb" becomes
    // offset 2.
    if (passwordChar == 0) return byte;
    return Utf8Length(std::string_view(text).substr(0, byte));
}
} // namespace

// Finds the character boundary closest to x, measured from the left of the run. A character
// reaching from 10 to 20 has its middle at 15: x 14 gives the position before it, x 15 the one
// after it. An x left of the run gives from, one beyond it gives to.
size_t TCustomEdit::NearestBoundary(const std::string& shown, size_t from, size_t to, int x) {
    size_t best = from;
    int left = 0; // the width up to p, carried over from the step before
    for (size_t p = from; p < to;) {
        const size_t next = Utf8NextCharPos(shown, p);
        const int right = TextX(shown, from, next);
        if (x < (left + right + 1) / 2) break;
        best = next;
        p = next;
        left = right;
    }
    return best;
}

int TCustomEdit::TextLeft(const std::string& shown) {
    const TRect r = TextRect();
    const int textW = TextX(shown, 0, shown.size());
    // Alignment matters only while the text is narrower than the field, the same test by which
    // ScrollCaretIntoView resets the scroll offset. Wider text is placed by that offset alone.
    if (textW < r.Width()) {
        if (m_alignment == taRightJustify) return r.Right - textW;
        if (m_alignment == taCenter) return r.Left + (r.Width() - textW) / 2;
    }
    return r.Left - m_scrollX;
}

size_t TCustomEdit::ByteAtPoint(int x, int y) {
    const std::string shown = DisplayText();
    const size_t best = NearestBoundary(shown, 0, shown.size(), x - TextLeft(shown));
    if (m_passwordChar == 0) return best;
    // Here best counts password characters, so it is a character index that has to be turned back
    // into a byte position.
    return CharToByte(static_cast<int>(best));
}

void TCustomEdit::ScrollCaretIntoView() {
    const std::string shown = DisplayText();
    const TRect r = TextRect();
    const int w = std::max(1, r.Width());
    const int textW = TextX(shown, 0, shown.size());
    if (textW < w) {
        m_scrollX = 0;
        return;
    }
    const int cx = TextX(shown, 0, ShownOffset(m_text, m_passwordChar, m_caret));
    // Scrolls just far enough: with w 100, the caret at 250 and no scrolling so far, the offset
    // becomes 151 and the caret stands in the last column, 99.
    if (cx - m_scrollX > w - 1) m_scrollX = cx - w + 1;
    if (cx < m_scrollX) m_scrollX = cx;
    // Limits the offset to what the text needs, so after a deletion the text moves back to the
    // right instead of leaving a gap. The extra 1 is the column for a caret at the end.
    m_scrollX = std::clamp(m_scrollX, 0, std::max(0, textW - w + 1));
}

void TCustomEdit::PaintBorderAndBackground(TCanvas& canvas) {
    vclstd::SunkenField(canvas, ClientRect(), m_borderStyle == bsSingle, m_enabled ? m_color : clBtnFace);
}

void TCustomEdit::PaintTextRun(TCanvas& canvas, const std::string& shown, size_t from, size_t to, int x,
                               int y) {
    const bool showSel = (HasFocus() || !m_hideSelection) && m_enabled;
    size_t ss = ShownOffset(m_text, m_passwordChar, SelStartByte());
    size_t se = ShownOffset(m_text, m_passwordChar, SelEndByte());
    // npos marks that there is no selection to draw, whether it is empty, hidden without focus, or
    // the control is disabled.
    if (!showSel || se <= ss) ss = se = std::string::npos;
    const TColor textColor = m_enabled ? m_font.Color : clGrayText;
    auto run = [&](size_t a, size_t b, bool selected) {
        if (b <= a) return;
        canvas.Font = m_font;
        if (selected) {
            canvas.Brush.Style = TBrushStyle::bsSolid;
            canvas.Brush.Color = clHighlight;
            canvas.Font.Color = clHighlightText;
        } else {
            canvas.Brush.Style = TBrushStyle::bsClear;
            canvas.Font.Color = textColor;
        }
        // Each piece is placed by the width of all text before it in the run, the way the caret
        // and mouse positions are measured, so selecting does not shift the text.
        canvas.TextOut(x + TextX(shown, from, a), y, shown.substr(a, b - a));
    };
    if (ss == std::string::npos || se <= from || ss >= to) {
        run(from, to, false);
    } else {
        // The selection is cut to this run, giving up to three pieces: for 0 to 7 with 4 to 7
        // selected, 0 to 4 is plain, 4 to 7 highlighted, and the empty last piece is skipped.
        const size_t a = std::max(ss, from), b = std::min(se, to);
        run(from, a, false);
        run(a, b, true);
        run(b, to, false);
    }
    // A plain piece leaves the brush clear, which would affect whatever is filled next on this
    // canvas.
    canvas.Brush.Style = TBrushStyle::bsSolid;
}

void TCustomEdit::Paint(TCanvas& canvas) {
    PaintBorderAndBackground(canvas);
    const TRect r = TextRect();
    const std::string shown = DisplayText();
    const int lineH = LineHeight();
    const int x = TextLeft(shown);
    // The line is centred vertically; a line taller than the field starts at the top.
    const int y = r.Top + std::max(0, (r.Height() - lineH) / 2);
    canvas.PushState(r, {0, 0});
    PaintTextRun(canvas, shown, 0, shown.size(), x, y);
    if (HasFocus()) {
        // The caret uses the same origin and offsets as the text, so it stays between the right
        // characters when scrolled, aligned or masked.
        const int cx = x + TextX(shown, 0, ShownOffset(m_text, m_passwordChar, m_caret));
        canvas.Pen.Color = clWindowText;
        canvas.Pen.Width = 1;
        canvas.Pen.Style = TPenStyle::psSolid;
        canvas.MoveTo(cx, y);
        canvas.LineTo(cx, y + lineH);
    }
    canvas.PopState();
}
