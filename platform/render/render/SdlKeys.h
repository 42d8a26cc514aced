#pragma once
// Translation of SDL keyboard and mouse state into the toolkit's virtual keys and shift states.
#include <cstdint>

#include "vcl/Messages.h"

// The virtual key for an SDL key code (SDL_Keycode); 0 for keys the toolkit has no code for.
// Without Num Lock the keypad's digits are its navigation keys (7 Home, 8 Up, 0 Insert ...).
Word SdlKeyToVirtualKey(int32_t sdlKeycode, bool numLock = true);
// Shift, Ctrl and Alt from SDL's modifier bits (SDL_Keymod).
TShiftState SdlModToShift(uint16_t sdlMod);
// Held mouse buttons from SDL's button mask (SDL_GetMouseState) as shift-state bits.
TShiftState SdlButtonsToShift(uint32_t sdlButtonMask);

// True when the toolkit's key translation turns this key press into a printable character of its
// own (letters, digits, space, the US punctuation keys, without Ctrl or Alt). SDL reports the same
// character again as text input, which the backend then drops so that it arrives once.
bool KeyTranslatesToText(Word key, TShiftState shift);
