// A DRM device with kernel mode setting as the display of an emulated mode: the mode of the
// requested size where the monitor lists one (else its preferred mode), two dumb buffers shown
// in turn by page flips at vertical blank, and the CRTC given back as it was found.
#include "runtime/video/kms_target.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/kernel_drm.h"
#include "runtime/os/os.h"
#include "runtime/video/present_target.h"

namespace rt {

namespace {

constexpr int MaxCards = 8;

template <typename T>
uint64_t pointer(T* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

KmsState& kms = dseg.kms;

int request(unsigned long req, void* arg) { return os().ioctl(kms.fd, req, arg); }

bool refuse(const char* why)
{
    dseg.kmsrefusal = why;
    return false;
}

// The connector to show on: the first connected one with modes, the one the console is
// shown on when there is one.
struct Choice {
    uint32_t connector = 0, crtc = 0;
    std::vector<drm_mode_modeinfo> modes;
};

// A list the kernel hands out through a record: its count and pointer fields, and where it goes.
template <typename Record, typename Count, typename Ptr, typename T>
struct List {
    Count Record::*count;
    Ptr Record::*ptr;
    std::vector<T>* into;
};
// Written out for compilers that do not deduce an aggregate's template arguments.
template <typename Record, typename Count, typename Ptr, typename T>
List(Count Record::*, Ptr Record::*, std::vector<T>*) -> List<Record, Count, Ptr, T>;

// The kernel's listing requests answer in two steps: the counts first, then the lists into
// arrays of those sizes. Lists that grew in between (a display plugged in) are asked again.
template <typename Record, typename C1, typename P1, typename T1, typename C2, typename P2, typename T2>
bool readLists(unsigned long req, Record& r, const Record& key, List<Record, C1, P1, T1> a, List<Record, C2, P2, T2> b)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = key;
        if (request(req, &r) != 0)
            return false;
        const uint32_t na = r.*a.count, nb = r.*b.count;
        a.into->assign(na, T1{});
        b.into->assign(nb, T2{});
        r = key;
        r.*a.count = na;
        r.*a.ptr = pointer(a.into->data());
        r.*b.count = nb;
        r.*b.ptr = pointer(b.into->data());
        if (request(req, &r) != 0)
            return false;
        if (r.*a.count <= na && r.*b.count <= nb) {
            a.into->resize(r.*a.count);
            b.into->resize(r.*b.count);
            return true;
        }
    }
    return false;
}

bool readConnector(uint32_t id, drm_mode_get_connector& c, std::vector<drm_mode_modeinfo>& modes,
                   std::vector<uint32_t>& encoders)
{
    drm_mode_get_connector key{};
    key.connector_id = id;
    using R = drm_mode_get_connector;
    return readLists(DRM_IOCTL_MODE_GETCONNECTOR, c, key, List{&R::count_modes, &R::modes_ptr, &modes},
                     List{&R::count_encoders, &R::encoders_ptr, &encoders});
}

// The CRTC that can drive the connector: its encoder's current one, else the first its
// encoders may use.
uint32_t crtcFor(const drm_mode_get_connector& c, const std::vector<uint32_t>& encoders,
                 const std::vector<uint32_t>& crtcs)
{
    if (c.encoder_id != 0) {
        drm_mode_get_encoder e{};
        e.encoder_id = c.encoder_id;
        if (request(DRM_IOCTL_MODE_GETENCODER, &e) == 0 && e.crtc_id != 0)
            return e.crtc_id;
    }
    for (uint32_t id : encoders) {
        drm_mode_get_encoder e{};
        e.encoder_id = id;
        if (request(DRM_IOCTL_MODE_GETENCODER, &e) != 0)
            continue;
        for (size_t i = 0; i < crtcs.size() && i < 32; ++i)
            if (e.possible_crtcs & (1u << i))
                return crtcs[i];
    }
    return 0;
}

bool chooseOutput(Choice& out)
{
    drm_mode_card_res r{};
    std::vector<uint32_t> crtcs, connectors;
    using R = drm_mode_card_res;
    if (!readLists(DRM_IOCTL_MODE_GETRESOURCES, r, R{}, List{&R::count_crtcs, &R::crtc_id_ptr, &crtcs},
                   List{&R::count_connectors, &R::connector_id_ptr, &connectors}))
        return false;
    bool found = false;
    for (uint32_t id : connectors) {
        drm_mode_get_connector c{};
        std::vector<drm_mode_modeinfo> modes;
        std::vector<uint32_t> encoders;
        if (!readConnector(id, c, modes, encoders) || c.connection != 1 || modes.empty())
            continue;
        const uint32_t crtc = crtcFor(c, encoders, crtcs);
        if (crtc == 0)
            continue;
        // The connector the console is on wins over any other.
        if (!found || c.encoder_id != 0) {
            out.connector = id;
            out.crtc = crtc;
            out.modes = std::move(modes);
            found = true;
            if (c.encoder_id != 0)
                break;
        }
    }
    return found;
}

// The listed mode of exactly w x h, at 60 Hz where there is one; otherwise the preferred mode
// (the first listed if none is marked).
drm_mode_modeinfo chooseMode(const std::vector<drm_mode_modeinfo>& modes, int32_t width, int32_t height)
{
    const drm_mode_modeinfo* exact = nullptr;
    const drm_mode_modeinfo* preferred = nullptr;
    for (const drm_mode_modeinfo& m : modes) {
        if (m.flags & DRM_MODE_FLAG_INTERLACE)
            continue;
        if (m.hdisplay == width && m.vdisplay == height && (!exact || (exact->vrefresh != 60 && m.vrefresh == 60)))
            exact = &m;
        if (!preferred && (m.type & DRM_MODE_TYPE_PREFERRED))
            preferred = &m;
    }
    if (exact)
        return *exact;
    return preferred ? *preferred : modes.front();
}

bool makeBuffer(KmsBuffer& b, uint32_t width, uint32_t height, uint32_t bits)
{
    drm_mode_create_dumb create{};
    create.width = width;
    create.height = height;
    create.bpp = bits;
    if (request(DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0)
        return false;
    b.handle = create.handle;
    b.pitch = create.pitch;
    b.size = create.size;
    drm_mode_fb_cmd fb{};
    fb.width = width;
    fb.height = height;
    fb.pitch = create.pitch;
    fb.bpp = bits;
    fb.depth = bits == 32 ? 24 : 16;
    fb.handle = create.handle;
    if (request(DRM_IOCTL_MODE_ADDFB, &fb) != 0)
        return false;
    b.fb = fb.fb_id;
    drm_mode_map_dumb map{};
    map.handle = create.handle;
    if (request(DRM_IOCTL_MODE_MAP_DUMB, &map) != 0 || create.size > SIZE_MAX)
        return false;
    void* p = os().mmap(nullptr, static_cast<size_t>(create.size), PROT_READ | PROT_WRITE, MAP_SHARED, kms.fd,
                        static_cast<off_t>(map.offset));
    if (p == MAP_FAILED)
        return false;
    b.map = static_cast<uint8_t*>(p);
    std::memset(b.map, 0, static_cast<size_t>(b.size));
    return true;
}

// The framebuffers, mappings and dumb buffers made so far.
void freeBuffers()
{
    for (KmsBuffer& b : kms.buffers) {
        if (b.fb != 0)
            (void)request(DRM_IOCTL_MODE_RMFB, &b.fb);
        if (b.map)
            (void)os().munmap(b.map, static_cast<size_t>(b.size));
        if (b.handle != 0) {
            drm_mode_destroy_dumb d{};
            d.handle = b.handle;
            (void)request(DRM_IOCTL_MODE_DESTROY_DUMB, &d);
        }
        b = KmsBuffer{};
    }
}

// Frees what the card holds for us, in the order that keeps the display alive: the saved
// CRTC back first (a framebuffer removed while shown would switch the CRTC off), then the
// framebuffers, the buffers, the master and the descriptor.
void release()
{
    if (kms.fd < 0)
        return;
    if (kms.set && kms.givenBack == 0)
        (void)request(DRM_IOCTL_MODE_SETCRTC, &kms.restore);
    kms.givenBack = 1;
    freeBuffers();
    if (kms.master)
        (void)request(DRM_IOCTL_DROP_MASTER, nullptr);
    (void)os().close(kms.fd);
    kms = KmsState{};
}

// Reads events until the pending flip's has come. A read that fails gives up the wait, so
// that a lost event cannot hang the program.
void awaitFlip()
{
    alignas(8) uint8_t buf[1024];
    while (kms.flipPending) {
        const ssize_t n = os().read(kms.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            kms.flipPending = false;
            return;
        }
        for (size_t at = 0; at + sizeof(drm_event) <= size_t(n);) {
            drm_event e;
            std::memcpy(&e, buf + at, sizeof e);
            if (e.length < sizeof e)
                break;
            if (e.type == DRM_EVENT_FLIP_COMPLETE) {
                kms.flipPending = false;
                ++kms.flips;
            }
            at += e.length;
        }
    }
}

bool flipTo(int32_t buffer)
{
    drm_mode_crtc_page_flip flip{};
    flip.crtc_id = kms.crtc;
    flip.fb_id = kms.buffers[buffer].fb;
    flip.flags = DRM_MODE_PAGE_FLIP_EVENT;
    flip.user_data = static_cast<uint64_t>(buffer);
    if (request(DRM_IOCTL_MODE_PAGE_FLIP, &flip) != 0)
        return false;
    kms.flipPending = true;
    kms.front = buffer;
    return true;
}

bool setCrtcTo(int32_t buffer)
{
    drm_mode_crtc set{};
    set.crtc_id = kms.crtc;
    set.fb_id = kms.buffers[buffer].fb;
    set.set_connectors_ptr = pointer(&kms.connector);
    set.count_connectors = 1;
    set.mode = kms.mode;
    set.mode_valid = 1;
    if (request(DRM_IOCTL_MODE_SETCRTC, &set) != 0)
        return false;
    kms.front = buffer;
    return true;
}

bool openCard(int32_t width, int32_t height, DisplayLayout& layout)
{
    drm_get_cap cap{};
    cap.capability = DRM_CAP_DUMB_BUFFER;
    if (request(DRM_IOCTL_GET_CAP, &cap) != 0 || cap.value == 0)
        return refuse("no dumb buffers");
    // Where another program (a desktop compositor) is the master, the display is not ours.
    if (request(DRM_IOCTL_SET_MASTER, nullptr) != 0)
        return refuse("another program is the DRM master");
    kms.master = 1;
    Choice choice;
    if (!chooseOutput(choice))
        return refuse("no connected display");
    kms.crtc = choice.crtc;
    kms.connector = choice.connector;
    kms.mode = chooseMode(choice.modes, width, height);

    kms.saved = drm_mode_crtc{};
    kms.saved.crtc_id = kms.crtc;
    if (request(DRM_IOCTL_MODE_GETCRTC, &kms.saved) != 0)
        return refuse("the CRTC could not be read");
    kms.savedConnector = kms.connector;
    kms.restore = kms.saved;
    kms.restore.set_connectors_ptr = pointer(&kms.savedConnector);
    // A CRTC that was off goes off again.
    kms.restore.count_connectors = kms.saved.mode_valid && kms.saved.fb_id ? 1 : 0;
    if (kms.restore.count_connectors == 0) {
        kms.restore.fb_id = 0;
        kms.restore.mode_valid = 0;
    }

    // XRGB8888, or RGB565 where the device takes no more.
    const uint32_t w = kms.mode.hdisplay, h = kms.mode.vdisplay;
    bool made = false;
    for (uint32_t bits : {32u, 16u}) {
        kms.bits = bits;
        made = makeBuffer(kms.buffers[0], w, h, bits) && makeBuffer(kms.buffers[1], w, h, bits);
        if (made)
            break;
        freeBuffers();   // the part made, before the other format is tried
    }
    if (!made)
        return refuse("no dumb buffers of the mode");
    kms.givenBack = 0;
    if (!setCrtcTo(0))
        return refuse("the mode could not be set");
    kms.set = 1;

    layout.width = w;
    layout.height = h;
    layout.line = kms.buffers[0].pitch;
    layout.bits = kms.bits;
    if (kms.bits == 32) {
        layout.red = {16, 8};
        layout.green = {8, 8};
        layout.blue = {0, 8};
    } else {
        layout.red = {11, 5};
        layout.green = {5, 6};
        layout.blue = {0, 5};
    }
    layout.pseudocolour = false;
    layout.buffers = 2;
    layout.pixels[0] = kms.buffers[0].map;
    layout.pixels[1] = kms.buffers[1].map;
    // Both buffers have the same pitch, or the rows could not be placed alike.
    if (kms.buffers[1].pitch != kms.buffers[0].pitch)
        return refuse("buffers of different pitch");
    return true;
}

class KmsTarget final : public PresentTarget {
public:
    bool open(int32_t width, int32_t height, int32_t, DisplayLayout& layout) override
    {
        dseg.kmsrefusal = "no DRM device";
        if (!kmswanted()) {
            dseg.kmsrefusal = "TORUS_KMS=off";
            return false;
        }
        kms = KmsState{};
        for (int card = 0; card < MaxCards; ++card) {
            char path[32];
            std::snprintf(path, sizeof path, "/dev/dri/card%d", card);
            kms.fd = os().open(path, O_RDWR | O_CLOEXEC);
            if (kms.fd < 0) {
                kms = KmsState{};
                continue;
            }
            layout = DisplayLayout{};
            if (openCard(width, height, layout)) {
                dseg.kmsrefusal = nullptr;
                kms.card = card;
                return true;
            }
            release();
        }
        layout = DisplayLayout{};
        return false;
    }

    int32_t shownBuffer() override { return kms.front; }

    int32_t backBuffer() override
    {
        // The buffer being flipped away from is still shown until the flip's vertical blank.
        awaitFlip();
        return 1 - kms.front;
    }

    void show(int32_t buffer) override
    {
        if (kms.givenBack)   // the display is the console's again
            return;
        if (!flipTo(buffer))
            (void)setCrtcTo(buffer);   // a device that cannot flip is set anew
    }

    int32_t waitRetrace() override
    {
        // The flip of the last present ends at a vertical blank; without one, the vblank
        // request, or a flip to the buffer already shown, waits for the next.
        if (kms.flipPending) {
            awaitFlip();
            return 0;
        }
        drm_wait_vblank w{};
        w.request.type = _DRM_VBLANK_RELATIVE;
        w.request.sequence = 1;
        if (request(DRM_IOCTL_WAIT_VBLANK, &w) == 0)
            return 0;
        if (!flipTo(kms.front))
            return -1;
        awaitFlip();
        return 0;
    }

    void close() override
    {
        awaitFlip();
        release();
    }
};

KmsTarget target;

} // namespace

namespace {

const char* setting()
{
    const char* v = std::getenv("TORUS_KMS");
    return v ? v : "";
}

} // namespace

bool kmswanted() { return std::strcmp(setting(), "off") != 0 && std::strcmp(setting(), "0") != 0; }

void kmsreport()
{
    const Emulation& e = dseg.emu;
    // The console's own mode is not offered to KMS: nothing to say.
    if (std::strcmp(setting(), "report") != 0 || !dseg.emulated || (e.target != PresentKind::Kms && !dseg.kmsrefusal))
        return;
    char line[200];
    int n;
    if (e.target == PresentKind::Kms)
        n = std::snprintf(line, sizeof line, "KMS: %d x %d on /dev/dri/card%d, mode %ux%u at %u Hz, %s, scale %d\n",
                          e.width, e.height, kms.card, kms.mode.hdisplay, kms.mode.vdisplay, kms.mode.vrefresh,
                          kms.bits == 32 ? "XRGB8888" : "RGB565", e.scale);
    else
        n = std::snprintf(line, sizeof line, "KMS not used (%s): %d x %d on /dev/fb0, %u x %u, scale %d\n",
                          dseg.kmsrefusal, e.width, e.height,
                          e.display.width, e.display.height, e.scale);
    if (n > 0)
        (void)os().write(2, line, std::min<size_t>(size_t(n), sizeof line - 1));
}

void kmsrefusalreport(int32_t width, int32_t height, int32_t bits)
{
    if (std::strcmp(setting(), "report") != 0)
        return;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "/dev/fb0 refused %d x %d at %d bits in two pages: %s\n", width,
                                height, bits, dseg.emulated ? "the mode is emulated" : "it keeps its start-up mode");
    if (n > 0)
        (void)os().write(2, line, std::min<size_t>(size_t(n), sizeof line - 1));
}

void kmsgiveback()
{
    if (kms.fd < 0 || kms.givenBack != 0)
        return;
    kms.givenBack = 1;
    if (kms.set)
        (void)os().ioctl(kms.fd, DRM_IOCTL_MODE_SETCRTC, &kms.restore);
    if (kms.master)
        (void)os().ioctl(kms.fd, DRM_IOCTL_DROP_MASTER, nullptr);
}

PresentTarget* kmsTarget() { return &target; }

} // namespace rt
