// The built-in texture: a palette of ramps that darken smoothly, a colourful surface for the
// torus (rows 0..377, columns 0..627 are used) and a seamless 64 x 64 brick tile for the
// wall (rows 378..441, columns 0..63).
#pragma once

#include <cstdint>

#include "session/viewer/bmp_file.h"

namespace texture {

// Where the viewer samples the texture.
constexpr int SurfaceColumns = 628;   // the torus maps u = 0..627
constexpr int SurfaceRows = 378;      // and v = 0..377
constexpr int TileTop = 378;          // the wall tile: rows 378..441, columns 0..63
constexpr int TileSize = 64;

// The panel draws in colour 7 on colour 0, and 255 marks shadow on the screen.
constexpr int PanelBackground = 0;
constexpr int PanelForeground = 7;
constexpr int ShadowMark = 255;
constexpr Rgb Black{0, 0, 0};
constexpr Rgb LightGrey{195, 195, 195};

// A 6-bit level (0..63, what the viewer keeps of a component) as a full 8-bit component.
constexpr uint8_t from6(int level) { return static_cast<uint8_t>(level * 4 + level / 16); }

// 32 greys, then seven hues with 32 steps from dark to full (the last hue has 31 and
// entry 255 repeats black, so the colour table never chooses 255).
std::array<Rgb, Colours> defaultPalette();

IndexedImage makeDefaultTexture();

} // namespace texture
