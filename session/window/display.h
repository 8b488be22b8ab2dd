// The window itself: an SDL window with a renderer and one streaming texture the size of the
// picture. Showing a picture converts it to the texture and puts it into the window as
// picture_layout places it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "session/pictures/screenshot.h"

namespace toruswindow {

class Display {
public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display();

    // Opens a window of w x h; false with the reason in `why`. The window is never larger
    // than the screen it is on (and than the renderer can draw): a window made larger (by a
    // program that resizes it, a window manager that ignores the limit) is made smaller again
    // and shows nothing until it is.
    bool open(const std::string& title, int w, int h, std::string& why);
    void show(const screenshot::Surface& picture);
    void setTitle(const std::string& title);
    SDL_Window* window() const { return window_; }
    // Microseconds between two refreshes of the display the window is on.
    int64_t refreshUs() const;

private:
    bool fitTexture(int w, int h);
    bool withinLimit();
    void convert(const screenshot::Surface& picture, uint8_t* pixels, int pitch);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureW_ = 0, textureH_ = 0;
    int limitW_ = 0, limitH_ = 0;   // the largest window: the screen's size, at most the renderer's
};

} // namespace toruswindow
