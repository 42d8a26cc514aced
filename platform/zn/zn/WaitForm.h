#pragma once
// The wait window: a small borderless form with one line of text, shown without blocking while a
// long operation runs on the user-interface thread.
#include <string>

#include "vcl/BasicCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TznWaitForm : public TForm {
    ZN_CLASS(TznWaitForm, TForm)
public:
    explicit TznWaitForm(TComponent* AOwner);

    std::string MessageText() const { return lblMessage->Caption(); }
    // Changes the text and paints the window at once: the caller is busy and runs no loop.
    void SetMessageText(const std::string& text);

    TPanel* pnlFrame{nullptr};
    TLabel* lblMessage{nullptr};

protected:
    static void Publish(TClassMeta& meta);
};

// Shows the wait window with `text`, or changes its text when it is open, through the host's
// services; without them, the toolkit's own window is used when an application exists.
void ShowWaitForm(const std::string& text);
void CloseWaitForm();

// Shows the wait window for the life of the scope (also when an error passes); Close() ends it
// early, before a message box.
class TWaitScope {
public:
    explicit TWaitScope(const std::string& text) { ShowWaitForm(text); }
    ~TWaitScope() { Close(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;
    // Changes the text while it is open (progress).
    void SetText(const std::string& text) {
        if (m_open) ShowWaitForm(text);
    }
    void Close() {
        if (m_open) CloseWaitForm();
        m_open = false;
    }

private:
    bool m_open{true};
};

// The toolkit's wait window, one per application, owned by the application object; what a host
// registers as its wait window. Without an application nothing is shown.
void ShowToolkitWaitForm(const std::string& text);
void CloseToolkitWaitForm();
// The open toolkit wait window, or null.
TznWaitForm* ToolkitWaitForm();
