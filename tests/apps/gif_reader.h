// An animated GIF read back with giflib, frame by frame as a viewer shows it: each frame's
// image drawn over the ones before (no frame here asks to be disposed of), with the colour
// table that applies to it.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace torussim::test {

struct GifFrame {
    std::vector<uint8_t> indices;         // the whole screen after this frame, width x height
    std::array<uint32_t, 256> colours{};  // the frame's table (local, else global), 0x00RRGGBB
    bool local = false;
    int left = 0, top = 0, width = 0, height = 0;   // the stored rectangle
    int delayCs = 0;
    int disposal = 0;
};

struct Gif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    bool loopsForever = false;
    std::vector<GifFrame> frames;
};

inline std::array<uint32_t, 256> colourTable(const ColorMapObject* map)
{
    std::array<uint32_t, 256> t{};
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
        t[static_cast<size_t>(i)] = (uint32_t{map->Colors[i].Red} << 16) | (uint32_t{map->Colors[i].Green} << 8) |
                                    map->Colors[i].Blue;
    return t;
}

inline Gif readGif(const std::string& path)
{
    Gif g;
    int error = 0;
    GifFileType* f = DGifOpenFileName(path.c_str(), &error);
    if (!f) {
        g.error = GifErrorString(error);
        return g;
    }
    if (DGifSlurp(f) != GIF_OK) {
        g.error = GifErrorString(f->Error);
        DGifCloseFile(f, &error);
        return g;
    }
    g.width = f->SWidth;
    g.height = f->SHeight;
    const std::array<uint32_t, 256> global = colourTable(f->SColorMap);
    std::vector<uint8_t> screen(static_cast<size_t>(g.width) * g.height, static_cast<uint8_t>(f->SBackGroundColor));
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage& im = f->SavedImages[i];
        for (int e = 0; e + 1 < im.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = im.ExtensionBlocks[e];
            const ExtensionBlock& next = im.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
                g.loopsForever = next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0;
        }
        GifFrame fr;
        GraphicsControlBlock gcb{};
        if (DGifSavedExtensionToGCB(f, i, &gcb) == GIF_OK) {
            fr.delayCs = gcb.DelayTime;
            fr.disposal = gcb.DisposalMode;
        }
        const GifImageDesc& d = im.ImageDesc;
        fr.left = d.Left;
        fr.top = d.Top;
        fr.width = d.Width;
        fr.height = d.Height;
        fr.local = d.ColorMap != nullptr;
        fr.colours = fr.local ? colourTable(d.ColorMap) : global;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                if (d.Top + y < g.height && d.Left + x < g.width)
                    screen[static_cast<size_t>(d.Top + y) * g.width + d.Left + x] =
                        im.RasterBits[static_cast<size_t>(y) * d.Width + x];
        fr.indices = screen;
        g.frames.push_back(std::move(fr));
    }
    DGifCloseFile(f, &error);
    g.ok = true;
    return g;
}

} // namespace torussim::test
