// The tables from SDL key codes, modifiers and mouse buttons to virtual keys and shift states, and
// which key presses also give text.
#include "render/SdlKeys.h"

#include <SDL.h>

// Turns SDL key codes into the toolkit's virtual keys, and SDL modifier or button bits into its
// shift states. The functions keep no state; KeyTranslatesToText takes the kind of values the
// others return, a virtual key and a shift state, not SDL codes. Key lookup runs in a fixed order:
// the keypad's navigation meanings when NumLock is off, then contiguous ranges by arithmetic, then
// a switch for the rest. A key without an entry gives 0, so 0 means no virtual key.
Word SdlKeyToVirtualKey(int32_t key, bool numLock) {
    if (!numLock) {
        switch (key) {
        case SDLK_KP_0:
            return VK_INSERT;
        case SDLK_KP_1:
            return VK_END;
        case SDLK_KP_2:
            return VK_DOWN;
        case SDLK_KP_3:
            return VK_NEXT;
        case SDLK_KP_4:
            return VK_LEFT;
        case SDLK_KP_5:
            return VK_CLEAR;
        case SDLK_KP_6:
            return VK_RIGHT;
        case SDLK_KP_7:
            return VK_HOME;
        case SDLK_KP_8:
            return VK_UP;
        case SDLK_KP_9:
            return VK_PRIOR;
        case SDLK_KP_PERIOD:
            return VK_DELETE;
        default:
            break;
        }
    }
    // Each range maps by the distance from its first key, which needs both sides to be contiguous:
    // SDLK_c is two past SDLK_a and gives 'A' + 2, 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<Word>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Word>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Word>(VK_F1 + (key - SDLK_F1));
    // SDL numbers the keypad digits 1 to 9 and then 0, so 0 lies outside this range and has its
    // own case below. With NumLock on, SDLK_KP_7 gives VK_NUMPAD1 + 6, VK_NUMPAD7; with it off,
    // the switch above has already returned VK_HOME.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<Word>(VK_NUMPAD1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_CLEAR:
        return VK_CLEAR;
    case SDLK_HELP:
        return VK_HELP;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_APPLICATION:
        return VK_APPS;
    case SDLK_LGUI:
        return VK_LWIN;
    case SDLK_RGUI:
        return VK_RWIN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    // The bracket, backslash and quote keys have no named constant in the toolkit.
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    default:
        return 0;
    }
}

// KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover the left and the right key, so either one sets the
// flag. Caps Lock, NumLock and the GUI keys leave no trace in the result.
TShiftState SdlModToShift(uint16_t mod) {
    TShiftState shift = 0;
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    return shift;
}

// Takes a bit mask as SDL_GetMouseState returns it, not a button number: 5 is left (1) plus right
// (4) and gives ssLeft | ssRight. Extra side buttons are dropped.
TShiftState SdlButtonsToShift(uint32_t mask) {
    TShiftState shift = 0;
    if (mask & SDL_BUTTON_LMASK) shift |= ssLeft;
    if (mask & SDL_BUTTON_RMASK) shift |= ssRight;
    if (mask & SDL_BUTTON_MMASK) shift |= ssMiddle;
    return shift;
}

bool KeyTranslatesToText(Word key, TShiftState shift) {
    // Ctrl or Alt rules out text whatever the key is; Shift alone does not.
    if (shift & (ssCtrl | ssAlt)) return false;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9))
        return true;
    switch (key) {
    case VK_SPACE:
    case VK_MULTIPLY:
    case VK_ADD:
    case VK_SUBTRACT:
    case VK_DECIMAL:
    case VK_DIVIDE:
    case VK_OEM_1:
    case VK_OEM_PLUS:
    case VK_OEM_COMMA:
    case VK_OEM_MINUS:
    case VK_OEM_PERIOD:
    case VK_OEM_2:
    case VK_OEM_3:
        return true;
    default:
        return false;
    }
}
