// The memo: its lines as a view over the text, word-wrapped visual lines, caret moves across them,
// scrolling and painting.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/StdCtrls.h"

// ---- TMemoStrings ----

std::vector<std::string> TMemoStrings::Split() const {
    // The lines are not stored anywhere: each call cuts them afresh from the memo's text. Count
    // and Get both do this, so a loop over all lines splits the whole text at every step.
    std::vector<std::string> lines;
    const std::string& t = m_memo->m_text;
    if (t.empty()) return lines;
    // For "a\n\nb\n" the loop collects "a", an empty line, "b" and an empty remainder. Only that
    // remainder is removed below, so empty lines inside the text survive.
    size_t start = 0;
    for (;;) {
        const size_t br = t.find('\n', start);
        if (br == std::string::npos) {
            lines.push_back(t.substr(start));
            break;
        }
        lines.push_back(t.substr(start, br - start));
        start = br + 1;
    }
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Put, Insert and Delete all end here, replacing the whole text. Going through SetText normalizes
// line breaks inside a new line and sets m_topLine back to 0.
void TMemoStrings::Join(const std::vector<std::string>& lines) {
    std::string t;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) t += '\n';
        t += lines[i];
    }
    m_memo->SetText(t);
}

int TMemoStrings::Count() const {
    return static_cast<int>(Split().size());
}

std::string TMemoStrings::Get(int index) const {
    const auto lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    return lines[static_cast<size_t>(index)];
}

void TMemoStrings::Put(int index, const std::string& s) {
    auto lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    lines[static_cast<size_t>(index)] = s;
    Join(lines);
}

void TMemoStrings::Insert(int index, const std::string& s) {
    auto lines = Split();
    // The limit is one higher than in Put and Delete, so that an index equal to the line count can
    // append.
    CheckIndex(index, static_cast<int>(lines.size()) + 1);
    lines.insert(lines.begin() + index, s);
    Join(lines);
}

void TMemoStrings::Delete(int index) {
    auto lines = Split();
    CheckIndex(index, static_cast<int>(lines.size()));
    lines.erase(lines.begin() + index);
    Join(lines);
}

void TMemoStrings::Clear() {
    m_memo->SetText("");
}

// Only the end of an update asks for a repaint. The text itself is not held back, since each
// change has already gone through SetText.
void TMemoStrings::SetUpdateState(bool updating) {
    if (!updating) m_memo->Invalidate();
}

// ---- TCustomMemo ----

TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomEdit(AOwner), m_lines(std::make_unique<TMemoStrings>(this)) {
    m_width = 185;
    m_height = 89;
    m_autoSelect = false;
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetText(const std::string& text) {
    // The pairs must be replaced first; otherwise "\r\n" would turn into two line breaks.
    // Splitting, wrapping and CaretXY look for "\n" alone and depend on this form.
    std::string t = StringReplace(text, "\r\n", "\n");
    t = StringReplace(t, "\r", "\n");
    m_topLine = 0;
    TCustomEdit::SetText(t);
}

void TCustomMemo::SetWordWrap(bool on) {
    if (on == m_wordWrap) return;
    m_wordWrap = on;
    // The cached visual lines are compared by width and text, not by the wrap flag. The impossible
    // width -1 forces a rebuild, which has to be arranged before ScrollCaretIntoView asks for the
    // lines.
    m_visualWidth = -1;
    m_scrollX = 0;
    ScrollCaretIntoView();
    Invalidate();
}

// Claims Enter and Tab only under the flags that EditChar also tests. Without the claim, dialog
// navigation can use these keys for itself.
uint32_t TCustomMemo::DlgCode() const {
    uint32_t code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (m_wantReturns) code |= DLGC_WANTALLKEYS;
    if (m_wantTabs) code |= DLGC_WANTTAB;
    return code;
}

// Returns byte ranges into m_text, rebuilt when the text or width has changed. There is at least
// one range, {0, 0} for empty text, so callers can clamp to size minus 1. The reference is to the
// cache itself, so ranges read from it do not outlast the next rebuild.
const std::vector<TCustomMemo::TVisualLine>& TCustomMemo::VisualLines() {
    const int width = TextRect().Width();
    if (m_visualWidth == width && m_visualText == m_text && !m_visual.empty()) return m_visual;
    m_visual.clear();
    m_visualText = m_text;
    m_visualWidth = width;
    const std::string& t = m_text;
    TCanvas& c = Measure();
    size_t ls = 0;
    for (;;) {
        size_t le = t.find('\n', ls);
        if (le == std::string::npos) le = t.size();
        // An empty line is added here because the wrapping loop would produce nothing for it, and
        // the caret needs a line to stand on.
        if (!m_wordWrap || width <= 0 || le == ls) {
            m_visual.push_back({ls, le});
        } else {
            size_t start = ls;
            while (start < le) {
                // The longest run from `start` that fits, at least one character.
                size_t fit = Utf8NextCharPos(t, start);
                while (fit < le) {
                    const size_t next = Utf8NextCharPos(t, fit);
                    if (c.TextWidth(t.substr(start, next - start)) > width) break;
                    fit = next;
                }
                size_t brk = fit;
                if (fit < le) {
                    // Break after the last blank of the run when there is one.
                    const size_t blank = t.find_last_of(' ', fit - 1);
                    if (blank != std::string::npos && blank >= start && blank + 1 > start && blank + 1 <= fit)
                        brk = blank + 1;
                }
                m_visual.push_back({start, brk});
                start = brk;
            }
        }
        // A final line break does not stop the loop: "ab\n" gives {0, 2} and {3, 3}. Unlike Split,
        // this keeps an empty last line where the caret can be placed.
        if (le >= t.size()) break;
        ls = le + 1;
    }
    return m_visual;
}

int TCustomMemo::VisualLineOf(size_t byte) {
    const auto& lines = VisualLines();
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].from <= byte) found = static_cast<int>(i);
    // At a wrap point the caret belongs to the following line, at a line break to its own.
    return found;
}

int TCustomMemo::VisibleLineCount() const {
    const int h = LineHeight();
    // Counts whole lines only and returns at least 1, so paging moves the caret target even in a
    // very low memo.
    return std::max(1, h > 0 ? TextRect().Height() / h : 1);
}

// Counts lines by line breaks, ignoring word wrap, and columns by characters, both from zero. If
// the second line begins with a two-byte character and the caret is just behind it, the result is
// {1, 1}.
TPoint TCustomMemo::CaretXY() const {
    int line = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < m_caret && i < m_text.size(); ++i)
        if (m_text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {static_cast<int>(Utf8Length(std::string_view(m_text).substr(lineStart, m_caret - lineStart))),
            line};
}

bool TCustomMemo::EditKeyDown(Word key, TShiftState shift) {
    if (shift & ssAlt) return false;
    const bool extend = (shift & ssShift) != 0, ctrl = (shift & ssCtrl) != 0;
    auto moveTo = [&](size_t pos, bool keepX) {
        // The preferred X is saved before SetSelBytes and written afterwards, so its value depends
        // on keepX alone, whatever that call does to it.
        const int x = m_preferredX;
        SetSelBytes(extend ? m_anchor : pos, pos);
        m_preferredX = keepX ? x : -1;
    };
    const auto& lines = VisualLines();
    const int cur = VisualLineOf(m_caret);
    auto xOf = [&](int line) {
        const TVisualLine& l = lines[static_cast<size_t>(line)];
        return TextX(m_text, l.from, std::clamp(m_caret, l.from, l.to));
    };
    auto byteAtX = [&](int line, int x) {
        const TVisualLine& l = lines[static_cast<size_t>(line)];
        return NearestBoundary(m_text, l.from, l.to, x);
    };
    auto verticalTo = [&](int line) {
        if (m_preferredX < 0) m_preferredX = xOf(cur);
        line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
        moveTo(byteAtX(line, m_preferredX), true);
    };
    switch (key) {
    case VK_UP:
        verticalTo(cur - 1);
        return true;
    case VK_DOWN:
        verticalTo(cur + 1);
        return true;
    case VK_PRIOR:
        verticalTo(cur - VisibleLineCount());
        return true;
    case VK_NEXT:
        verticalTo(cur + VisibleLineCount());
        return true;
    case VK_HOME:
        moveTo(ctrl ? 0 : lines[static_cast<size_t>(cur)].from, false);
        return true;
    case VK_END:
        moveTo(ctrl ? m_text.size() : lines[static_cast<size_t>(cur)].to, false);
        return true;
    default:
        break;
    }
    // Any other key ends a run of vertical moves, so the next one measures its column anew.
    m_preferredX = -1;
    return TCustomEdit::EditKeyDown(key, shift);
}

void TCustomMemo::EditChar(char ch) {
    // Either character is stored as "\n", the form SetText also produces. When returns are not
    // wanted the character is dropped here and does not reach the inherited method.
    if (ch == '\r' || ch == '\n') {
        if (m_wantReturns && !m_readOnly) TypeText("\n");
        return;
    }
    if (ch == '\t') {
        if (m_wantTabs && !m_readOnly) TypeText("\t");
        return;
    }
    TCustomEdit::EditChar(ch);
}

size_t TCustomMemo::ByteAtPoint(int x, int y) {
    const auto& lines = VisualLines();
    const TRect r = TextRect();
    const int h = std::max(1, LineHeight());
    int line = m_topLine + (y - r.Top) / h;
    // Integer division rounds toward zero, so a point just above the text would still give the top
    // line. The explicit test selects the line before it, which lets a caret moved there scroll
    // the memo up.
    if (y < r.Top) line = m_topLine - 1;
    line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
    const TVisualLine& l = lines[static_cast<size_t>(line)];
    return NearestBoundary(m_text, l.from, l.to, x - (r.Left - m_scrollX));
}

void TCustomMemo::ScrollCaretIntoView() {
    if (!m_lines) return; // still being constructed
    const auto& lines = VisualLines();
    const int line = VisualLineOf(m_caret);
    const int visible = VisibleLineCount();
    if (line < m_topLine) m_topLine = line;
    if (line >= m_topLine + visible) m_topLine = line - visible + 1;
    m_topLine = std::clamp(m_topLine, 0, std::max(0, static_cast<int>(lines.size()) - 1));
    if (m_wordWrap) {
        m_scrollX = 0;
        return;
    }
    const TVisualLine& l = lines[static_cast<size_t>(line)];
    const int w = std::max(1, TextRect().Width());
    const int cx = TextX(m_text, l.from, m_caret);
    // Scrolls just far enough to put the caret in the last pixel column. With a width of 100 and
    // the caret at 130, the offset becomes 31 and the caret appears at 99.
    if (cx - m_scrollX > w - 1) m_scrollX = cx - w + 1;
    if (cx < m_scrollX) m_scrollX = cx;
    m_scrollX = std::max(0, m_scrollX);
}

void TCustomMemo::Resize() {
    m_visualWidth = -1;
    TCustomEdit::Resize();
}

void TCustomMemo::FontChanged() {
    // A new font changes the measured widths while text and width stay equal, so the cache would
    // not notice. It is marked stale before the inherited method runs, in case that asks for the
    // lines.
    m_visualWidth = -1;
    TCustomEdit::FontChanged();
}

void TCustomMemo::Paint(TCanvas& canvas) {
    PaintBorderAndBackground(canvas);
    const TRect r = TextRect();
    const auto& lines = VisualLines();
    const int h = LineHeight();
    canvas.PushState(r, {0, 0});
    const int caretLine = VisualLineOf(m_caret);
    // Starts at the top line and stops at the lower edge, so a partly visible last line is still
    // drawn.
    for (int i = m_topLine, y = r.Top; i < static_cast<int>(lines.size()) && y < r.Bottom; ++i, y += h) {
        const TVisualLine& l = lines[static_cast<size_t>(i)];
        int x = r.Left - m_scrollX;
        const int w = TextX(m_text, l.from, l.to);
        // Alignment applies only to lines narrower than the text area. A wider one keeps the left
        // origin, shifted by the horizontal scroll.
        if (w < r.Width()) {
            if (m_alignment == taRightJustify)
                x = r.Right - w;
            else if (m_alignment == taCenter)
                x = r.Left + (r.Width() - w) / 2;
        }
        PaintTextRun(canvas, m_text, l.from, l.to, x, y);
        if (HasFocus() && i == caretLine) {
            // Measured from x, the origin the line was painted with, so the caret follows the text
            // in centred and right-aligned lines too.
            const int cx = x + TextX(m_text, l.from, m_caret);
            canvas.Pen.Color = clWindowText;
            canvas.Pen.Style = TPenStyle::psSolid;
            canvas.Pen.Width = 1;
            canvas.MoveTo(cx, y);
            canvas.LineTo(cx, y + h);
        }
    }
    canvas.PopState();
}
