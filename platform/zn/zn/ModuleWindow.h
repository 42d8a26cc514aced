#pragma once
// The main window's host interface, laid out as the host expects it: an interface identifier and
// five slots in this order: query interface, add reference, release, GetModuleState and
// ReloadNavigation. The window's lifetime never follows the reference count.
#include <cstdint>

#include "zn/HostContract.h"

struct TGUID {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
    friend bool operator==(const TGUID&, const TGUID&) = default;
};

// Result codes of QueryInterface.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

// The root of host interfaces. No virtual destructor: an interface is never deleted through itself,
// and the slot order stays exactly the three above.
class IInterface {
public:
    virtual int32_t QueryInterface(const TGUID& iid, void** object) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

inline constexpr TGUID IID_IInterface{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IModuleWindow : public IInterface {
public:
    // Always 0.
    virtual int32_t GetModuleState() = 0;
    // Clears and rebuilds the navigation tree.
    virtual void ReloadNavigation() = 0;

protected:
    ~IModuleWindow() = default;
};

// {49ABFB68-728E-467A-95FF-FA0C042DD4B4}
inline constexpr TGUID IID_IModuleWindow{
    0x49ABFB68, 0x728E, 0x467A, {0x95, 0xFF, 0xFA, 0x0C, 0x04, 0x2D, 0xD4, 0xB4}};
