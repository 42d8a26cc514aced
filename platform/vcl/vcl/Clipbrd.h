#pragma once
// The clipboard: text only. Headless it is a process-wide store; a window backend may hand it
// to the system clipboard.
#include <string>

class TClipboard {
public:
    std::string AsText() const;
    void SetAsText(const std::string& text);
    bool HasText() const;
    void Clear();

private:
    std::string m_text;
    bool m_has{false};
};

// The process's clipboard.
TClipboard* Clipboard();
