#pragma once
// The list of operating periods as a frame: embedded in the main window or in any host control. It
// never decides by itself what to list; its creator's parameter callback says so.
#include <cstdint>

#include "host/ParamCallback.h"
#include "vcl/Forms.h"

class TFramMOVRTANIK_PLUS_List : public TFrame {
    ZN_CLASS(TFramMOVRTANIK_PLUS_List, TFrame)
public:
    explicit TFramMOVRTANIK_PLUS_List(TComponent* AOwner);
    ~TFramMOVRTANIK_PLUS_List() override;

    // The parameter callback and the user data handed back to it; set once by the list's creator.
    TParamXmlFunc ParamCallback() const { return m_paramCallback; }
    void SetParamCallback(TParamXmlFunc callback) { m_paramCallback = callback; }
    intptr_t CallbackData() const { return m_callbackData; }
    void SetCallbackData(intptr_t data) { m_callbackData = data; }

private:
    TParamXmlFunc m_paramCallback{nullptr};
    intptr_t m_callbackData{0};
};
