/*
 * Holds the global array pointers, which stay null until MakeGlobalArrays passes their addresses
 * to mkarray, so that call precedes any use.
 */
#include "viewer/data/viewer_data.h"

#include <vtgfx/memory.h>

namespace viewer {

uint8_t** BackBuffer = nullptr;
uint8_t* Texture = nullptr;
uint8_t** Palette = nullptr;
uint8_t** ShadeTable = nullptr;

void MakeGlobalArrays()
{
    rt::mkarray({ViewSize, ViewSize}, 1, &BackBuffer);
    rt::mkarray({TextureWidth * TextureHeight}, 1, &Texture);
    rt::mkarray({256, 3}, 1, &Palette);
    rt::mkarray({ShadeLevels, 256}, 1, &ShadeTable);
}

} // namespace viewer
