// The viewer's data: the four global arrays that live for the whole run, and the
// viewer-state record that RunViewer owns while it runs.
#pragma once

#include <cstdint>

#include "viewer/data/vector.h"

namespace rt {
struct MouseState;
}

namespace viewer {

// Global arrays, built by MakeGlobalArrays with mkarray (byte elements), never freed.
// The two-dimensional ones are row-pointer arrays whose rows follow each other with no gap,
// so row 0 is also the start of the whole block.
constexpr int32_t ViewSize = 480;          // BackBuffer is ViewSize x ViewSize
constexpr int32_t TextureWidth = 640;      // Texture row stride
constexpr int32_t TextureHeight = 480;
constexpr int32_t ShadeLevels = 192;       // rows of ShadeTable
constexpr uint8_t ShadowColour = 255;      // palette index that marks shadow in BackBuffer

// A brightness level that names a row of ShadeTable.
constexpr bool IsLevel(int32_t level) { return level >= 0 && level < ShadeLevels; }

extern uint8_t** BackBuffer;   // [480][480]: BackBuffer[y][x], palette indices of the 3-D view
extern uint8_t* Texture;       // 640 x 480 bytes: texel (u, v) at v * 640 + u
extern uint8_t** Palette;      // [256][3]: red, green, blue, each 0..63
extern uint8_t** ShadeTable;   // [192][256]: ShadeTable[level][texel]

// Allocates BackBuffer, Texture, Palette and ShadeTable in that order on the program heap.
// The caller's heap frame must outlive every use of them (the main program's does).
void MakeGlobalArrays();

// Largest mesh: indices 0..63 in both directions; Sectors and Sections stay within 3..63.
constexpr int32_t MeshSize = 64;
constexpr int32_t MaxFaces = MeshSize * MeshSize;

// The viewer-state record. RunViewer creates one on entry (it is about 560 KB: allocate it,
// for example with std::make_unique, rather than on the stack), passes it by reference to
// every procedure that uses it and drops it when it returns. Arrays are indexed
// [sector][section]; contents are zero until written.
struct ViewerState {
    const rt::MouseState* Mouse = nullptr;   // record of operation 86 for this frame
    int32_t Sectors = 0;
    int32_t Sections = 0;
    int32_t FaceCount = 0;
    int32_t FrameCount = 0;
    int32_t ThisSecond = 0;
    int32_t LastSecond = 0;
    double Ambient = 0.0;
    double Zoom = 0.0;

    Vector LightDir{};                              // unit direction towards the light
    Vector Vertices[MeshSize][MeshSize]{};          // model space, built by MakeTorus
    Vector FaceNormals[MeshSize][MeshSize]{};       // model space, unit, built by MakeTorus
    Vector ViewFaceNormals[MeshSize][MeshSize]{};   // rotated into view space
    Vector VertexNormals[MeshSize][MeshSize]{};     // model space, unit, built by MakeTorus
    Vector ViewVertexNormals[MeshSize][MeshSize]{}; // rotated into view space
    Vector AxisX{};                                 // view-space images of the model axes
    Vector AxisY{};
    Vector AxisZ{};
    int32_t Pan[3]{};                               // view offset x, y, z in pixels
    int32_t ViewVertices[MeshSize][MeshSize][3]{};  // view-space integer x, y, z
    int32_t FaceKeys[MaxFaces]{};                   // depth key of each listed face
    int32_t FaceIds[MaxFaces]{};                    // section * 256 + sector
};

} // namespace viewer
