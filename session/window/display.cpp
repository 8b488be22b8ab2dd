#include "session/window/display.h"

#include <algorithm>
#include <array>

#include "session/window/picture_layout.h"
#include "runtime/video/pixel_format.h"

namespace toruswindow {

Display::~Display()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

bool Display::open(const std::string& title, int w, int h, std::string& why)
{
    // Nearest-neighbour scaling: every picture pixel becomes a square of window pixels.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) {
        why = SDL_GetError();
        return false;
    }
    // No vertical sync: the program must never wait for the display; the window keeps to
    // the refresh rate by itself. SDL's own software renderer: it draws into a window surface
    // of the size SDL has been told, so a window that the display makes huge (32767 x 32767)
    // costs nothing until withinLimit has sized it back. An OpenGL renderer on a software
    // rasterizer sends the whole drawable at the size the X server has at that moment, which
    // it may have changed since SDL last looked: at 32767 x 32767 Xlib aborts the program.
    // The window surface itself is the display's own framebuffer (X11: shared memory), not
    // one more renderer's texture, for the same reason.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        why = SDL_GetError();
        return false;
    }
    SDL_Rect screen{};
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &screen) == 0) {
        limitW_ = std::max(screen.w, w);
        limitH_ = std::max(screen.h, h);
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 && info.max_texture_height > 0) {
        limitW_ = limitW_ > 0 ? std::min(limitW_, info.max_texture_width) : info.max_texture_width;
        limitH_ = limitH_ > 0 ? std::min(limitH_, info.max_texture_height) : info.max_texture_height;
    }
    if (limitW_ > 0 && limitH_ > 0)
        SDL_SetWindowMaximumSize(window_, limitW_, limitH_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

// A window larger than its limit is given its limit back; until it has it, nothing is drawn,
// for the renderer would need the whole of it (a 32767 x 32767 window is 4 GiB of pixels).
bool Display::withinLimit()
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (limitW_ <= 0 || limitH_ <= 0 || (ww <= limitW_ && wh <= limitH_))
        return true;
    SDL_SetWindowSize(window_, std::min(ww, limitW_), std::min(wh, limitH_));
    return false;
}

int64_t Display::refreshUs() const
{
    SDL_DisplayMode mode{};
    const int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) != 0 || mode.refresh_rate <= 0)
        return 16667;   // 60 Hz where the display does not say
    return 1000000 / mode.refresh_rate;
}

void Display::setTitle(const std::string& title)
{
    if (window_)
        SDL_SetWindowTitle(window_, title.c_str());
}

bool Display::fitTexture(int w, int h)
{
    if (texture_ && textureW_ == w && textureH_ == h)
        return true;
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    textureW_ = texture_ ? w : 0;
    textureH_ = texture_ ? h : 0;
    return texture_ != nullptr;
}

void Display::convert(const screenshot::Surface& s, uint8_t* pixels, int pitch)
{
    std::array<uint32_t, 256> lut{};
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | s.palette[i];
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint8_t* src = s.pixels + y * s.stride;
        uint32_t* dst = reinterpret_cast<uint32_t*>(pixels + size_t(y) * pitch);
        if (s.bitsPerPixel == 8) {
            for (uint32_t x = 0; x < s.width; ++x)
                dst[x] = lut[src[x]];
        } else if (s.bitsPerPixel == 16) {
            for (uint32_t x = 0; x < s.width; ++x)
                dst[x] = 0xFF000000u | rt::expand565(rt::loadAs<uint16_t>(src + 2 * x));
        } else {
            for (uint32_t x = 0; x < s.width; ++x)
                dst[x] = 0xFF000000u | rt::expand8888(rt::load32(src + 4 * x));
        }
    }
}

void Display::show(const screenshot::Surface& picture)
{
    if (!renderer_ || !withinLimit())
        return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const bool drawable = picture.pixels && picture.width > 0 && picture.height > 0 &&
                          (picture.bitsPerPixel == 8 || picture.bitsPerPixel == 16 || picture.bitsPerPixel == 32);
    if (drawable && fitTexture(static_cast<int>(picture.width), static_cast<int>(picture.height))) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            convert(picture, static_cast<uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(texture_);
        }
        int ww = 0, wh = 0;
        SDL_GetRendererOutputSize(renderer_, &ww, &wh);
        const Placement p = placePicture(textureW_, textureH_, ww, wh);
        const SDL_Rect to{p.x, p.y, p.w, p.h};
        if (p.w > 0 && p.h > 0)
            SDL_RenderCopy(renderer_, texture_, nullptr, &to);
    }
    SDL_RenderPresent(renderer_);
}

} // namespace toruswindow
