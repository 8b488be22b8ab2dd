// A peer for BM_Frame: the same scene drawn with OpenGL by Mesa's software renderer
// (llvmpipe, through OSMesa) into a 480 x 480 RGBA buffer: the 13 x 13 or 63 x 63 torus of
// the start-up view with the same texture, the same per-vertex lighting, its shadow on the
// backdrop and the 64 x 64 wall tile repeated over the frame. It is a comparison, not a
// reference: its pixels are its own.
//
// llvmpipe reads its thread count (LP_NUM_THREADS) once per process, so every measurement
// runs in a child process of its own that draws frames on request and reports their time.
// Without Debian's libosmesa6-dev the benchmark says it is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#ifdef TORUS_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "tests/bench/bench_scene.h"
#include "tests/viewer/render/view_fixture.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/colour_table.h"
#include "viewer/render/face_passes.h"
#endif

namespace {

#ifdef TORUS_HAVE_OSMESA

using namespace viewer;

// RGBA texels of Texture's columns 0..width-1 and rows top..top+height-1.
std::vector<uint8_t> Rgba(int32_t top, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    for (int32_t v = top; v < top + height; ++v)
        for (int32_t u = 0; u < width; ++u) {
            const uint8_t* c = Palette[Texture[v * TextureWidth + u]];
            out.insert(out.end(), {uint8_t(c[0] * 4), uint8_t(c[1] * 4), uint8_t(c[2] * 4), 255});
        }
    return out;
}

GLuint MakeTexture(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, GLint wrap)
{
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return id;
}

struct Renderer {
    ViewerState& view;
    GLuint torusTexture, tileTexture;
    std::vector<GLfloat> position, texCoord, colour;

    void quad(const float (&xyz)[4][3], const float (&uv)[4][2], const float (&grey)[4])
    {
        for (int q = 0; q < 4; ++q) {
            position.insert(position.end(), {xyz[q][0], xyz[q][1], xyz[q][2]});
            texCoord.insert(texCoord.end(), {uv[q][0], uv[q][1]});
            colour.insert(colour.end(), {grey[q], grey[q], grey[q]});
        }
    }
    void draw(bool textured)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, position.data());
        glColorPointer(3, GL_FLOAT, 0, colour.data());
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoord.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(position.size() / 3));
        position.clear();
        texCoord.clear();
        colour.clear();
    }

    void frame()
    {
        static constexpr int32_t Sector[4] = {0, 1, 1, 0}, Section[4] = {0, 0, 1, 1};
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The shadow: the faces turned away from the light, projected along it onto the
        // backdrop, mark the stencil.
        const double kx = view.LightDir[0] / view.LightDir[2], ky = view.LightDir[1] / view.LightDir[2];
        const float none[4][2] = {}, black[4] = {};
        for (int32_t i = 0; i < view.Sectors; ++i)
            for (int32_t j = 0; j < view.Sections; ++j) {
                if (!(DotProduct(view.ViewFaceNormals[i][j], view.LightDir) < 0.0))
                    continue;
                float xyz[4][3];
                for (int q = 0; q < 4; ++q) {
                    const int32_t* p = view.ViewVertices[i + Sector[q]][j + Section[q]];
                    xyz[q][0] = float(240 + p[0] - p[2] * kx);
                    xyz[q][1] = float(240 + p[1] - p[2] * ky);
                    xyz[q][2] = 0.0f;
                }
                quad(xyz, none, black);
            }
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        draw(false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

        // The backdrop: the tile repeated, lit outside the shadow and at ambient inside.
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tileTexture);
        const float wall[4][3] = {{0, 0, 0}, {480, 0, 0}, {480, 480, 0}, {0, 480, 0}};
        const float tiles[4][2] = {{0, 0}, {7.5f, 0}, {7.5f, 7.5f}, {0, 7.5f}};
        const float litLevel = float(SurfaceBrightness(view, Vector{{0.0, 0.0, -1.0}})) / 189.0f;
        const float shadowLevel = float(view.Ambient / 189.0);
        for (int32_t marked = 0; marked < 2; ++marked) {
            const float level = marked ? shadowLevel : litLevel;
            const float grey[4] = {level, level, level, level};
            glStencilFunc(GL_EQUAL, marked, 1);
            quad(wall, tiles, grey);
            draw(true);
        }
        glDisable(GL_STENCIL_TEST);

        // The torus: the faces that face the viewer, Gouraud-shaded from the lit vertices,
        // nearest in front by the depth test.
        glEnable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, torusTexture);
        for (int32_t i = 0; i < view.Sectors; ++i)
            for (int32_t j = 0; j < view.Sections; ++j) {
                if (!(view.ViewFaceNormals[i][j][2] < 0.0))
                    continue;
                float xyz[4][3], uv[4][2], grey[4];
                for (int q = 0; q < 4; ++q) {
                    const int32_t ii = i + Sector[q], jj = j + Section[q];
                    const int32_t* p = view.ViewVertices[ii][jj];
                    xyz[q][0] = float(240 + p[0]);
                    xyz[q][1] = float(240 + p[1]);
                    xyz[q][2] = float(p[2]);
                    uv[q][0] = float((ii * 627) / view.Sectors) / float(TextureWidth);
                    uv[q][1] = float((jj * 377) / view.Sections) / float(TextureHeight);
                    grey[q] = float(SurfaceBrightness(view, view.ViewVertexNormals[ii][jj])) / 189.0f;
                }
                quad(xyz, uv, grey);
            }
        draw(true);
        glFinish();
    }
};

// The child: draws as many frames as each request asks for and answers with their time in
// nanoseconds (-1: no OpenGL context).
[[noreturn]] void Child(int32_t mesh, int32_t threads, int requests, int answers)
{
    // llvmpipe rasterizes in LP_NUM_THREADS worker threads beside the one that sets the
    // scene up, which waits for them; with none (0), all the work is done in the calling
    // thread: one thread in all. So 1 thread is LP_NUM_THREADS=0, and N threads N workers.
    setenv("LP_NUM_THREADS", std::to_string(threads == 1 ? 0 : threads).c_str(), 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    rt::resetDseg();
    MakeGlobalArrays();
    bench::FillScene();
    auto view = test::StartView(mesh, mesh);
    std::vector<uint8_t> buffer(480 * 480 * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    int64_t failed = -1;
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, 480, 480)) {
        (void)!write(answers, &failed, sizeof failed);
        _exit(1);
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, 480, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 480, 480, 0, 1000, -1000);   // x right, y down, larger z farther, as the viewer's
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDepthFunc(GL_LESS);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glShadeModel(GL_SMOOTH);
    Renderer r{*view, MakeTexture(Rgba(0, 640, 480), 640, 480, GL_CLAMP_TO_EDGE),
               MakeTexture(Rgba(378, 64, 64), 64, 64, GL_REPEAT), {}, {}, {}};
    r.frame();   // the first frame compiles the shaders
    int32_t frames;
    while (read(requests, &frames, sizeof frames) == sizeof frames && frames > 0) {
        auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < frames; ++f)
            r.frame();
        int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (write(answers, &ns, sizeof ns) != sizeof ns)
            break;
    }
    OSMesaDestroyContext(context);
    _exit(0);
}

void BM_LlvmpipeFrame(benchmark::State& state)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        state.SkipWithError("no pipe for the OpenGL child");
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        Child(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    for (auto _ : state) {
        int32_t one = 1;
        int64_t ns = -1;
        if (write(toChild[1], &one, sizeof one) != sizeof one || read(fromChild[0], &ns, sizeof ns) != sizeof ns || ns < 0) {
            state.SkipWithError("OSMesa could not make an OpenGL context");
            break;
        }
        state.SetIterationTime(double(ns) * 1e-9);
    }
    close(toChild[1]);   // the child's read ends: it leaves
    close(fromChild[0]);
    int status;
    waitpid(pid, &status, 0);
}

#else

void BM_LlvmpipeFrame(benchmark::State& state)
{
    state.SkipWithError("skipped: Debian's libosmesa6-dev (OSMesa) is not installed");
    for (auto _ : state) {
    }
}

#endif

// Mesh 13 and 63 on 1, 2 and 4 threads, as BM_Frame runs ours.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t mesh : {13, 63})
        for (int64_t threads : {1, 2, 4})
            b->Args({mesh, threads});
}
BENCHMARK(BM_LlvmpipeFrame)->Apply(Sizes)->ArgNames({"", "threads"})->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
