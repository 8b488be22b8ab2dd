// What a key does on a Linux console: the bytes the console sends for it (with the
// run-time's raw mode: Enter as a carriage return, Backspace as 0x7F, the cursor and
// function keys as escape sequences, control with a letter as its control byte, Alt as an
// ESC before the character) and its Linux key code in the keyboard event device's map.
// Pure tables over SDL's key names, so they can be checked without a display.
#pragma once

#include <SDL_keyboard.h>

#include <string>

namespace toruswindow {

// The bytes a key that types no text sends, or "" for a key that sends nothing of its own
// (letters, digits and punctuation come as text; see textBytes). `mod` is SDL's modifier
// state at the press.
std::string keyBytes(SDL_Keycode key, Uint16 mod);

// The bytes of typed text (UTF-8, as the console sends it in its Unicode mode): with the
// left Alt held an ESC first (the right one is AltGr on many layouts). Control with a key is
// keyBytes' business, so text typed with Control held sends nothing.
std::string textBytes(const char* text, Uint16 mod);

// The Linux key code (KEY_A, KEY_LEFT, ...) of a key by its place on the keyboard, 0 for
// a key the map does not know.
int linuxKeyCode(SDL_Scancode scancode);

} // namespace toruswindow
