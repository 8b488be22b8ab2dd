/*
 * Translates SDL keyboard input into console bytes and Linux key codes by table lookup, holding no
 * state between calls. One key press can be asked about in two ways: keyBytes and linuxKeyCode
 * start from the key itself, textBytes from the text SDL made of it. keyBytes and textBytes divide
 * the work so that a key press is not sent twice: what comes as text gets no bytes from keyBytes,
 * and text typed with Control gets none from textBytes.
 */
#include "session/window/key_map.h"

#include <linux/input-event-codes.h>

namespace toruswindow {

namespace {

// Keys with a sequence of their own; `shifted` where Shift changes it (the console's F13 to
// F20 on shifted F1 to F8).
struct SequenceKey {
    SDL_Keycode key;
    const char* plain;
    // Null means Shift makes no difference: Shift+Tab sends the same tab as Tab, while Shift+F1
    // sends ESC [25~ instead of ESC [[A.
    const char* shifted;
};

constexpr SequenceKey SequenceKeys[] = {
    {SDLK_RETURN, "\r", nullptr},        {SDLK_KP_ENTER, "\r", nullptr},     {SDLK_BACKSPACE, "\x7F", nullptr},
    {SDLK_TAB, "\t", nullptr},           {SDLK_ESCAPE, "\x1B", nullptr},     {SDLK_UP, "\x1B[A", nullptr},
    {SDLK_DOWN, "\x1B[B", nullptr},      {SDLK_RIGHT, "\x1B[C", nullptr},    {SDLK_LEFT, "\x1B[D", nullptr},
    {SDLK_HOME, "\x1B[1~", nullptr},     {SDLK_INSERT, "\x1B[2~", nullptr},  {SDLK_DELETE, "\x1B[3~", nullptr},
    {SDLK_END, "\x1B[4~", nullptr},      {SDLK_PAGEUP, "\x1B[5~", nullptr},  {SDLK_PAGEDOWN, "\x1B[6~", nullptr},
    {SDLK_PAUSE, "\x1B[P", nullptr},     {SDLK_F1, "\x1B[[A", "\x1B[25~"},   {SDLK_F2, "\x1B[[B", "\x1B[26~"},
    {SDLK_F3, "\x1B[[C", "\x1B[28~"},    {SDLK_F4, "\x1B[[D", "\x1B[29~"},   {SDLK_F5, "\x1B[[E", "\x1B[31~"},
    {SDLK_F6, "\x1B[17~", "\x1B[32~"},   {SDLK_F7, "\x1B[18~", "\x1B[33~"},  {SDLK_F8, "\x1B[19~", "\x1B[34~"},
    {SDLK_F9, "\x1B[20~", nullptr},      {SDLK_F10, "\x1B[21~", nullptr},    {SDLK_F11, "\x1B[23~", nullptr},
    {SDLK_F12, "\x1B[24~", nullptr},
};

// SDL's scancodes are USB usages; the event device speaks Linux key codes.
struct CodeRow {
    SDL_Scancode scancode;
    int code;
};

// A table is needed because the two numberings do not run in parallel: A and B are neighbours
// among the scancodes, but KEY_A is 30 and KEY_B is 48.
constexpr CodeRow KeyCodes[] = {
    {SDL_SCANCODE_A, KEY_A}, {SDL_SCANCODE_B, KEY_B}, {SDL_SCANCODE_C, KEY_C}, {SDL_SCANCODE_D, KEY_D},
    {SDL_SCANCODE_E, KEY_E}, {SDL_SCANCODE_F, KEY_F}, {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H},
    {SDL_SCANCODE_I, KEY_I}, {SDL_SCANCODE_J, KEY_J}, {SDL_SCANCODE_K, KEY_K}, {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_M, KEY_M}, {SDL_SCANCODE_N, KEY_N}, {SDL_SCANCODE_O, KEY_O}, {SDL_SCANCODE_P, KEY_P},
    {SDL_SCANCODE_Q, KEY_Q}, {SDL_SCANCODE_R, KEY_R}, {SDL_SCANCODE_S, KEY_S}, {SDL_SCANCODE_T, KEY_T},
    {SDL_SCANCODE_U, KEY_U}, {SDL_SCANCODE_V, KEY_V}, {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_X, KEY_X},
    {SDL_SCANCODE_Y, KEY_Y}, {SDL_SCANCODE_Z, KEY_Z},
    {SDL_SCANCODE_1, KEY_1}, {SDL_SCANCODE_2, KEY_2}, {SDL_SCANCODE_3, KEY_3}, {SDL_SCANCODE_4, KEY_4},
    {SDL_SCANCODE_5, KEY_5}, {SDL_SCANCODE_6, KEY_6}, {SDL_SCANCODE_7, KEY_7}, {SDL_SCANCODE_8, KEY_8},
    {SDL_SCANCODE_9, KEY_9}, {SDL_SCANCODE_0, KEY_0},
    {SDL_SCANCODE_RETURN, KEY_ENTER}, {SDL_SCANCODE_ESCAPE, KEY_ESC}, {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
    {SDL_SCANCODE_TAB, KEY_TAB}, {SDL_SCANCODE_SPACE, KEY_SPACE}, {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_EQUALS, KEY_EQUAL}, {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACE},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACE}, {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH},
    {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, KEY_GRAVE}, {SDL_SCANCODE_COMMA, KEY_COMMA}, {SDL_SCANCODE_PERIOD, KEY_DOT},
    {SDL_SCANCODE_SLASH, KEY_SLASH}, {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK},
    {SDL_SCANCODE_F1, KEY_F1}, {SDL_SCANCODE_F2, KEY_F2}, {SDL_SCANCODE_F3, KEY_F3}, {SDL_SCANCODE_F4, KEY_F4},
    {SDL_SCANCODE_F5, KEY_F5}, {SDL_SCANCODE_F6, KEY_F6}, {SDL_SCANCODE_F7, KEY_F7}, {SDL_SCANCODE_F8, KEY_F8},
    {SDL_SCANCODE_F9, KEY_F9}, {SDL_SCANCODE_F10, KEY_F10}, {SDL_SCANCODE_F11, KEY_F11},
    {SDL_SCANCODE_F12, KEY_F12}, {SDL_SCANCODE_PAUSE, KEY_PAUSE}, {SDL_SCANCODE_INSERT, KEY_INSERT},
    {SDL_SCANCODE_HOME, KEY_HOME}, {SDL_SCANCODE_PAGEUP, KEY_PAGEUP}, {SDL_SCANCODE_DELETE, KEY_DELETE},
    {SDL_SCANCODE_END, KEY_END}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN}, {SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_DOWN, KEY_DOWN}, {SDL_SCANCODE_UP, KEY_UP},
    {SDL_SCANCODE_KP_ENTER, KEY_KPENTER}, {SDL_SCANCODE_KP_PLUS, KEY_KPPLUS},
    {SDL_SCANCODE_KP_MINUS, KEY_KPMINUS}, {SDL_SCANCODE_LCTRL, KEY_LEFTCTRL},
    {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT}, {SDL_SCANCODE_LALT, KEY_LEFTALT}, {SDL_SCANCODE_RCTRL, KEY_RIGHTCTRL},
    {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT}, {SDL_SCANCODE_RALT, KEY_RIGHTALT},
};

} // namespace

// Looks in the sequence table first and tries the control bytes only for a key that is not there,
// so Control+Enter still sends a plain carriage return.
std::string keyBytes(SDL_Keycode key, Uint16 mod)
{
    for (const SequenceKey& k : SequenceKeys)
        if (k.key == key)
            return (mod & KMOD_SHIFT) && k.shifted ? k.shifted : k.plain;
    // Control with a letter, or with @ [ \ ] ^ _ (space stands for @), gives the control byte.
    if (mod & KMOD_CTRL) {
        // Letter keycodes are the lower-case characters whether or not Shift is held, so Control+C
        // gives 'c' - 'a' + 1 = 3 and Control+Z gives 26.
        if (key >= SDLK_a && key <= SDLK_z)
            return std::string(1, static_cast<char>(key - SDLK_a + 1));
        switch (key) {
        case SDLK_SPACE:
        // The length is given explicitly because a plain "\0" literal would become an empty
        // string, which means that nothing is sent. The 2 key is here because it carries @ on a US
        // keyboard; Shift is not checked, so Control+2 sends the zero byte too.
        case SDLK_2: return std::string(1, '\0');
        case SDLK_LEFTBRACKET: return "\x1B";
        case SDLK_BACKSLASH: return "\x1C";
        case SDLK_RIGHTBRACKET: return "\x1D";
        default: break;
        }
    }
    return "";
}

std::string textBytes(const char* text, Uint16 mod)
{
    // Either Control key drops the text, since keyBytes has already had the chance to answer that
    // press. Null and empty text also end here, so Alt never sends a lone ESC.
    if (!text || !*text || (mod & KMOD_CTRL))
        return "";
    // Left Alt with x gives the two bytes 0x1B and x; a multi-byte UTF-8 character gets one ESC
    // before the whole of it.
    return (mod & KMOD_LALT) ? "\x1B" + std::string(text) : std::string(text);
}

// Goes by scancode and not by keycode, so the layout does not matter: on a French keyboard the key
// that types a still gives KEY_Q, the key at that place on a US one.
int linuxKeyCode(SDL_Scancode scancode)
{
    for (const CodeRow& r : KeyCodes)
        if (r.scancode == scancode)
            return r.code;
    // Zero is KEY_RESERVED in the Linux header, so it cannot be mistaken for a real key.
    return 0;
}

} // namespace toruswindow
