// The toolkit's wait window, one at a time and forgotten safely when freed by anyone, and
// ShowWaitForm and CloseWaitForm going to the host's wait window when there is a host.
#include "zn/WaitForm.h"

#include "ToolkitForm.h"
#include "zn/HostServices.h"

namespace {
// The open window and a token that expires when it is freed by anyone (the application freeing
// its forms, say), so that a stale pointer is never used.
TznWaitForm* g_waitForm = nullptr;
TAliveToken g_waitAlive;

TznWaitForm* LiveWaitForm() {
    if (g_waitForm && g_waitAlive.expired()) g_waitForm = nullptr;
    return g_waitForm;
}
} // namespace

TznWaitForm::TznWaitForm(TComponent* AOwner) : TForm(AOwner) {
    znint::ReadToolkitForm(*this, "WaitForm.zfm");
}

void TznWaitForm::Publish(TClassMeta& meta) {
    meta.AddField("pnlFrame", &TznWaitForm::pnlFrame);
    meta.AddField("lblMessage", &TznWaitForm::lblMessage);
}

void TznWaitForm::SetMessageText(const std::string& text) {
    lblMessage->SetCaption(text);
    Repaint();
}

void ShowToolkitWaitForm(const std::string& text) {
    TznWaitForm* form = LiveWaitForm();
    if (!form) {
        if (!Application) return;
        form = NewForm<TznWaitForm>(Application);
        g_waitForm = form;
        g_waitAlive = form->AliveToken();
    }
    form->lblMessage->SetCaption(text);
    if (!form->Visible()) form->Show();
    form->Repaint();
}

void CloseToolkitWaitForm() {
    TznWaitForm* form = LiveWaitForm();
    g_waitForm = nullptr;
    g_waitAlive.reset();
    if (!form) return;
    form->Hide();
    // The closed window gives up its name at once, so that a new one can be shown before the
    // queue has freed this one (two long operations in one handler).
    form->SetName("");
    // Freed through the queue: the close may come from a handler that still runs on the form's
    // behalf (an OnClick of a button that started the operation).
    form->Release();
}

void znint::ReadToolkitForm(TComponent& form, const std::string& name) {
    ReadFormResource(form, ModuleHandleOf(reinterpret_cast<const void*>(&znint::ReadToolkitForm)), name);
}

TznWaitForm* ToolkitWaitForm() {
    return LiveWaitForm();
}

void ShowWaitForm(const std::string& text) {
    if (IHostServices* host = HostServices())
        host->ShowWait(text);
    else
        ShowToolkitWaitForm(text);
}

void CloseWaitForm() {
    if (IHostServices* host = HostServices())
        host->CloseWait();
    else
        CloseToolkitWaitForm();
}
