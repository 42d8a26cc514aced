// The clipboard object: text in a process-wide store, or on the system clipboard when the window
// backend has one.
#include "vcl/Clipbrd.h"

#include "vcl/Backend.h"

std::string TClipboard::AsText() const {
    if (IWindowBackend* b = WindowBackend(); b && b->HasSystemClipboard()) return b->GetClipboardText();
    return m_has ? m_text : std::string();
}

void TClipboard::SetAsText(const std::string& text) {
    m_text = text;
    m_has = true;
    if (IWindowBackend* b = WindowBackend(); b && b->HasSystemClipboard()) b->SetClipboardText(text);
}

// With a system clipboard, empty text counts as none; the private copy counts as present even
// after an empty string was set.
bool TClipboard::HasText() const {
    if (IWindowBackend* b = WindowBackend(); b && b->HasSystemClipboard())
        return !b->GetClipboardText().empty();
    return m_has;
}

void TClipboard::Clear() {
    m_text.clear();
    m_has = false;
    if (IWindowBackend* b = WindowBackend(); b && b->HasSystemClipboard()) b->SetClipboardText({});
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
