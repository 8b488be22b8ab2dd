/*
 * Checks the simulated DRM card against the answers a kernel driver gives, using the same ioctl,
 * read, mmap and close calls a program would make. A test makes a card, opens it, and builds up a
 * display in the order the interface needs: a dumb buffer, a framebuffer on it, then a CRTC set to
 * show it or a page flip to it. Time is the simulated machine's clock, so vblanks pass when a test
 * advances it or a blocking call sleeps. Results are checked both in the returned structures and
 * in the card's own state, such as the shown framebuffer and the record of requests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <vector>

#include "runtime/os/kernel_drm.h"
#include "runtime/os/sim/sim_drm.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// DRM structures carry user addresses as 64-bit integers whatever the pointer size. Going through
// uintptr_t widens a 32-bit address with zeros.
template <typename T>
uint64_t ptr(T* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The members are public because the table of failing requests calls them from lambdas through a
// plain SimDrmTest reference.
class SimDrmTest : public SimMachine {
public:
    // Kept beside the machine's own reference, so a test can look at the card's state even after
    // its descriptor is closed.
    std::shared_ptr<SimDrm> card;
    int fd = -1;

    // Puts a new card at the same path and opens it. The old value of fd is overwritten, so a test
    // that calls this repeatedly closes the descriptor in between.
    void make(SimDrm::Config config = {}, int flags = O_RDWR)
    {
        card = std::make_shared<SimDrm>(sim(), std::move(config));
        sim().addDevice("/dev/dri/card0", card);
        fd = os().open("/dev/dri/card0", flags);
        ASSERT_GE(fd, 0);
    }
    // Goes through the descriptor of the latest make; failures are reported as -1 with errno, as
    // ioctl does.
    int req(unsigned long r, void* arg) { return os().ioctl(fd, r, arg); }

    // A dumb buffer of w x h with a framebuffer on it; returns the framebuffer's id.
    uint32_t makeFb(uint32_t w, uint32_t h, uint32_t bpp = 32, uint32_t depth = 24)
    {
        drm_mode_create_dumb c{};
        c.width = w;
        c.height = h;
        c.bpp = bpp;
        EXPECT_EQ(req(DRM_IOCTL_MODE_CREATE_DUMB, &c), 0);
        drm_mode_fb_cmd f{};
        f.width = w;
        f.height = h;
        // The pitch is the card's answer, not w times the pixel size, because the card pads its
        // lines.
        f.pitch = c.pitch;
        f.bpp = bpp;
        f.depth = depth;
        f.handle = c.handle;
        EXPECT_EQ(req(DRM_IOCTL_MODE_ADDFB, &f), 0);
        return f.fb_id;
    }
    // Shows the framebuffer on one connector at a 60 Hz mode of the given size, and returns the
    // ioctl's result so that callers can test for failure too.
    int setCrtc(uint32_t fb, uint32_t w, uint32_t h, uint32_t connector = SimDrm::FirstConnectorId)
    {
        drm_mode_crtc s{};
        s.crtc_id = SimDrm::CrtcId;
        s.fb_id = fb;
        s.set_connectors_ptr = ptr(&connector);
        s.count_connectors = 1;
        s.mode = simDrmMode({w, h, 60});
        // Marks the mode as one to set. A request without a mode, framebuffer or connectors turns
        // the CRTC off instead.
        s.mode_valid = 1;
        return req(DRM_IOCTL_MODE_SETCRTC, &s);
    }
    // The data value comes back unchanged in the completion event, which lets a caller match the
    // event to its flip. No event is sent without the event flag.
    int flip(uint32_t fb, uint32_t flags = DRM_MODE_PAGE_FLIP_EVENT, uint64_t data = 0)
    {
        drm_mode_crtc_page_flip f{};
        f.crtc_id = SimDrm::CrtcId;
        f.fb_id = fb;
        f.flags = flags;
        f.user_data = data;
        return req(DRM_IOCTL_MODE_PAGE_FLIP, &f);
    }
};

// The first call, with no arrays, returns just the counts; the second fills arrays of that size.
// The counts left in the structure by the first call serve as the capacities for the second.
TEST_F(SimDrmTest, ResourcesConnectorsAndModesAreListedInTwoSteps)
{
    // The disconnected connector comes first, so code that simply took the first one listed would
    // find no modes.
    make({.connectors = {{false, SimDrm::withVga()}, {true, SimDrm::withoutVga()}}});
    drm_mode_card_res r{};
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETRESOURCES, &r), 0);
    EXPECT_EQ(r.count_crtcs, 1u);
    EXPECT_EQ(r.count_encoders, 1u);
    EXPECT_EQ(r.count_connectors, 2u);
    uint32_t crtcs[1], encoders[1], connectors[2];
    r.crtc_id_ptr = ptr(crtcs);
    r.encoder_id_ptr = ptr(encoders);
    r.connector_id_ptr = ptr(connectors);
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETRESOURCES, &r), 0);
    EXPECT_EQ(crtcs[0], SimDrm::CrtcId);
    EXPECT_EQ(connectors[1], SimDrm::FirstConnectorId + 1);

    // The disconnected one lists nothing; the console is on the connected one.
    struct Want {
        uint32_t connection, modes, encoder;
    };
    // In the connection field 1 means connected and 2 disconnected. The encoder is reported on the
    // connector that is in use.
    const Want want[] = {{2, 0, 0}, {1, 4, SimDrm::EncoderId}};
    for (int i = 0; i < 2; ++i) {
        drm_mode_get_connector c{};
        c.connector_id = connectors[i];
        ASSERT_EQ(req(DRM_IOCTL_MODE_GETCONNECTOR, &c), 0);
        EXPECT_EQ(c.connection, want[i].connection) << i;
        EXPECT_EQ(c.count_modes, want[i].modes) << i;
        EXPECT_EQ(c.encoder_id, want[i].encoder) << i;
    }
    // Too small a list is not filled; a large enough one is.
    std::vector<drm_mode_modeinfo> modes(4);
    drm_mode_get_connector c{};
    c.connector_id = connectors[1];
    // One fewer than the four modes there are. The request still succeeds, so a caller must
    // compare the returned count with its own; the zeroed first entry proves nothing was written.
    c.count_modes = 3;
    c.modes_ptr = ptr(modes.data());
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETCONNECTOR, &c), 0);
    EXPECT_EQ(modes[0].hdisplay, 0);
    c.count_modes = 4;
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETCONNECTOR, &c), 0);
    EXPECT_EQ(modes[0].hdisplay, 1920);
    EXPECT_TRUE(modes[0].type & DRM_MODE_TYPE_PREFERRED);
    EXPECT_EQ(modes[3].vdisplay, 768);

    // Follows the chain a program uses to find the current display: connector to encoder, encoder
    // to CRTC, CRTC to framebuffer and mode.
    drm_mode_get_encoder e{};
    e.encoder_id = SimDrm::EncoderId;
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETENCODER, &e), 0);
    EXPECT_EQ(e.crtc_id, SimDrm::CrtcId);
    drm_mode_crtc k{};
    k.crtc_id = SimDrm::CrtcId;
    ASSERT_EQ(req(DRM_IOCTL_MODE_GETCRTC, &k), 0);
    EXPECT_EQ(k.fb_id, SimDrm::ConsoleFb);
    EXPECT_EQ(k.mode_valid, 1u);
    EXPECT_EQ(k.mode.hdisplay, 1920);
    EXPECT_EQ(k.mode.vrefresh, 60u);
}

// Each row gets a card of its own, so the state left by one failure cannot affect the next.
TEST_F(SimDrmTest, RequestsFailWithTheKernelsErrors)
{
    struct Case {
        const char* what;
        SimDrm::Config config;
        // Makes any preparation the case needs and returns the result of the failing request,
        // which must be the last one sent.
        std::function<int(SimDrmTest&)> call;
        int error;
    };
    // With masterHeld the open does not make this descriptor master, so setting and flipping are
    // refused. The buffer beyond memory needs 1024 x 4 x 768 = 3145728 bytes, against the 1048576
    // the card is given.
    const Case cases[] = {
        {"unknown capability", {}, [](SimDrmTest& t) { drm_get_cap c{}; c.capability = 0x7777; return t.req(DRM_IOCTL_GET_CAP, &c); }, EINVAL},
        {"master held elsewhere", {.masterHeld = true}, [](SimDrmTest& t) { return t.req(DRM_IOCTL_SET_MASTER, nullptr); }, EBUSY},
        {"drop without master", {.masterHeld = true}, [](SimDrmTest& t) { return t.req(DRM_IOCTL_DROP_MASTER, nullptr); }, EINVAL},
        {"set without master", {.masterHeld = true}, [](SimDrmTest& t) { return t.setCrtc(SimDrm::ConsoleFb, 1920, 1080); }, EACCES},
        {"flip without master", {.masterHeld = true}, [](SimDrmTest& t) { return t.flip(SimDrm::ConsoleFb); }, EACCES},
        {"unknown connector", {}, [](SimDrmTest& t) { drm_mode_get_connector c{}; c.connector_id = 9; return t.req(DRM_IOCTL_MODE_GETCONNECTOR, &c); }, ENOENT},
        {"unknown encoder", {}, [](SimDrmTest& t) { drm_mode_get_encoder e{}; e.encoder_id = 9; return t.req(DRM_IOCTL_MODE_GETENCODER, &e); }, ENOENT},
        {"unknown crtc", {}, [](SimDrmTest& t) { drm_mode_crtc c{}; c.crtc_id = 9; return t.req(DRM_IOCTL_MODE_GETCRTC, &c); }, ENOENT},
        {"dumb of 0 bpp", {}, [](SimDrmTest& t) { drm_mode_create_dumb d{}; d.width = d.height = 64; return t.req(DRM_IOCTL_MODE_CREATE_DUMB, &d); }, EINVAL},
        {"dumb beyond memory", {.memory = 1 << 20}, [](SimDrmTest& t) { drm_mode_create_dumb d{}; d.width = 1024; d.height = 768; d.bpp = 32; return t.req(DRM_IOCTL_MODE_CREATE_DUMB, &d); }, ENOMEM},
        {"map of unknown handle", {}, [](SimDrmTest& t) { drm_mode_map_dumb m{}; m.handle = 5; return t.req(DRM_IOCTL_MODE_MAP_DUMB, &m); }, ENOENT},
        {"framebuffer of unknown handle", {}, [](SimDrmTest& t) { drm_mode_fb_cmd f{}; f.width = f.height = 8; f.pitch = 64; f.bpp = 32; f.depth = 24; f.handle = 5; return t.req(DRM_IOCTL_MODE_ADDFB, &f); }, ENOENT},
        {"XRGB8888 where only RGB565 is taken", {.xrgb8888 = false}, [](SimDrmTest& t) {
             // The buffer itself can be made at 32 bits per pixel. The refusal comes when a
             // framebuffer gives it a format, so the handle has to be valid for the case to reach
             // that check.
             drm_mode_create_dumb d{}; d.width = d.height = 8; d.bpp = 32; t.req(DRM_IOCTL_MODE_CREATE_DUMB, &d);
             drm_mode_fb_cmd f{}; f.width = f.height = 8; f.pitch = d.pitch; f.bpp = 32; f.depth = 24; f.handle = d.handle;
             return t.req(DRM_IOCTL_MODE_ADDFB, &f); }, EINVAL},
        {"framebuffer larger than its buffer", {}, [](SimDrmTest& t) {
             drm_mode_create_dumb d{}; d.width = d.height = 8; d.bpp = 32; t.req(DRM_IOCTL_MODE_CREATE_DUMB, &d);
             // One line too many: 8 pixels take 32 bytes, padded to a pitch of 64, so the buffer
             // has 8 x 64 = 512 bytes and the framebuffer would need 576.
             drm_mode_fb_cmd f{}; f.width = 8; f.height = 9; f.pitch = d.pitch; f.bpp = 32; f.depth = 24; f.handle = d.handle;
             return t.req(DRM_IOCTL_MODE_ADDFB, &f); }, EINVAL},
        {"set of unknown framebuffer", {}, [](SimDrmTest& t) { return t.setCrtc(777, 640, 480); }, ENOENT},
        {"set of a framebuffer smaller than the mode", {}, [](SimDrmTest& t) { return t.setCrtc(t.makeFb(640, 480), 800, 600); }, ENOSPC},
        {"set on unknown connector", {}, [](SimDrmTest& t) { return t.setCrtc(t.makeFb(640, 480), 640, 480, 9); }, ENOENT},
        {"flip to unknown framebuffer", {}, [](SimDrmTest& t) { return t.flip(777); }, ENOENT},
        {"flip with unknown flags", {}, [](SimDrmTest& t) { return t.flip(t.makeFb(1920, 1080), 0x80000000u); }, EINVAL},
        {"second flip before the first completed", {}, [](SimDrmTest& t) {
             // No mode has to be set first, since a new card has its console on the CRTC. The
             // clock does not reach a vblank between the two flips, so the first is still pending.
             const uint32_t a = t.makeFb(1920, 1080);
             EXPECT_EQ(t.flip(a), 0);
             return t.flip(a); }, EBUSY},
        {"flip of a crtc that is off", {}, [](SimDrmTest& t) {
             // Everything but the CRTC's id is zero, which switches it off. That has to succeed,
             // or the flip would fail for another reason or not at all.
             drm_mode_crtc off{}; off.crtc_id = SimDrm::CrtcId; EXPECT_EQ(t.req(DRM_IOCTL_MODE_SETCRTC, &off), 0);
             return t.flip(t.makeFb(1920, 1080)); }, EINVAL},
        {"vblank wait on a device without interrupts", {.vblank = false}, [](SimDrmTest& t) {
             // A relative wait of 1 asks for the next vblank.
             drm_wait_vblank w{}; w.request.type = _DRM_VBLANK_RELATIVE; w.request.sequence = 1;
             return t.req(DRM_IOCTL_WAIT_VBLANK, &w); }, EOPNOTSUPP},
        {"unknown request", {}, [](SimDrmTest& t) { return t.req(DRM_IOCTL_MODE_GETPLANE, nullptr); }, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.config);
        // Cleared so that an error left by an earlier row cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(c.call(*this), -1);
        EXPECT_EQ(errno, c.error);
        // The card records the error as a positive number, the same value that errno gets.
        EXPECT_EQ(card->requests.back().error, c.error);
        ASSERT_EQ(os().close(fd), 0);
    }
}

// The flip request returns at once; the change of picture and the event both wait for the vblank.
TEST_F(SimDrmTest, AFlipShowsItsBufferAtTheNextVblankAndItsEventArrivesOnRead)
{
    make();
    const uint32_t a = makeFb(640, 480), b = makeFb(640, 480);
    ASSERT_EQ(setCrtc(a, 640, 480), 0);
    EXPECT_EQ(card->shownFb(), a);
    // 1000000 / 60, with the fraction dropped.
    EXPECT_EQ(card->vblankPeriodUs(), 16666);
    sim().advanceClock(5000);   // a third of the way to the next vblank
    const uint64_t before = card->vblankCount();
    const int64_t t0 = sim().clock();
    ASSERT_EQ(flip(b, DRM_MODE_PAGE_FLIP_EVENT, 0xABCD), 0);
    EXPECT_EQ(card->shownFb(), a) << "shown from the next vblank on";

    // A non-blocking read finds nothing yet; a blocking one sleeps until the vblank.
    const int nb = os().open("/dev/dri/card0", O_RDWR | O_NONBLOCK);
    // Room for two events, so the size returned by the successful read shows that exactly one was
    // waiting.
    drm_event_vblank ev[2]{};
    EXPECT_EQ(os().read(nb, ev, sizeof ev), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(os().close(nb), 0);
    // Opened after the flip was sent on another descriptor, and still given its event: the card
    // does not tie events to the descriptor that flipped.
    const int fd2 = os().open("/dev/dri/card0", O_RDWR);
    ASSERT_EQ(os().read(fd2, ev, sizeof ev), ssize_t(sizeof(drm_event_vblank)));
    EXPECT_EQ(ev[0].base.type, uint32_t{DRM_EVENT_FLIP_COMPLETE});
    EXPECT_EQ(ev[0].user_data, 0xABCDu);
    EXPECT_EQ(ev[0].sequence, before + 1);
    EXPECT_EQ(card->shownFb(), b);
    EXPECT_EQ(card->vblankCount(), before + 1);
    EXPECT_GT(sim().clock(), t0);
    // The sleep ends at the very next vblank, so it is shorter than a full period of 16666
    // microseconds plus one.
    EXPECT_LT(sim().clock() - t0, 16667);
    // Nothing more will come: a blocking read now would hang.
    EXPECT_EQ(os().read(fd2, ev, sizeof ev), -1);
    // Where a real read would sleep for ever, the simulated one returns -1 and counts it, so the
    // test can go on.
    EXPECT_EQ(card->hungReads, 1);

    // Without the event flag the flip still happens at the vblank, silently.
    ASSERT_EQ(flip(a, 0), 0);
    // Longer than one period, so at least one vblank passes wherever in the period the clock
    // stood.
    sim().advanceClock(16667);
    drm_get_cap cap{};
    cap.capability = DRM_CAP_DUMB_BUFFER;
    EXPECT_EQ(req(DRM_IOCTL_GET_CAP, &cap), 0);
    EXPECT_EQ(card->shownFb(), a);
    EXPECT_EQ(card->flips, 2);
}

// Started in the middle of a period, so that the wait has some way to sleep.
TEST_F(SimDrmTest, TheVblankWaitSleepsToTheNextVblank)
{
    make();
    sim().advanceClock(7000);
    const uint64_t n = card->vblankCount();
    drm_wait_vblank w{};
    w.request.type = _DRM_VBLANK_RELATIVE;
    w.request.sequence = 1;
    ASSERT_EQ(req(DRM_IOCTL_WAIT_VBLANK, &w), 0);
    EXPECT_EQ(w.reply.sequence, n + 1);
    EXPECT_EQ(card->vblankCount(), n + 1);
    // The reply splits its time into seconds and microseconds. Joined, they equal the simulated
    // clock, so the call wakes at the vblank and not later.
    const int64_t at = int64_t{w.reply.tval_sec} * 1000000 + w.reply.tval_usec;
    EXPECT_EQ(at, sim().clock());
    // An absolute count already passed returns at once.
    const int64_t now = sim().clock();
    // Request and reply share one union, so the reply has overwritten the request and it must be
    // filled in anew.
    w = {};
    w.request.type = _DRM_VBLANK_ABSOLUTE;
    w.request.sequence = 1;
    ASSERT_EQ(req(DRM_IOCTL_WAIT_VBLANK, &w), 0);
    EXPECT_EQ(sim().clock(), now);
}

// Follows one buffer from its creation to the close, with a mapping that is still held at the end.
TEST_F(SimDrmTest, DumbBuffersMapAndClosingTheLastDescriptorGivesTheConsoleBack)
{
    make();
    drm_mode_create_dumb c{};
    c.width = 100;
    c.height = 10;
    c.bpp = 32;
    ASSERT_EQ(req(DRM_IOCTL_MODE_CREATE_DUMB, &c), 0);
    // 100 pixels of 4 bytes are 400, rounded up to 7 x 64 = 448. Ten such lines make the size of
    // 4480.
    EXPECT_EQ(c.pitch, 448u) << "lines aligned to 64 bytes";
    EXPECT_EQ(c.size, 4480u);
    drm_mode_map_dumb m{};
    m.handle = c.handle;
    // Maps nothing yet: it returns the offset that stands for this buffer in the mmap call on the
    // card's descriptor.
    ASSERT_EQ(req(DRM_IOCTL_MODE_MAP_DUMB, &m), 0);
    void* p = os().mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(m.offset));
    ASSERT_NE(p, MAP_FAILED);
    // One byte more than the buffer holds is refused.
    EXPECT_EQ(os().mmap(nullptr, c.size + 1, PROT_READ, MAP_SHARED, fd, off_t(m.offset)), MAP_FAILED);
    // The offset is still a multiple of 4096, so it is refused for not leading to this buffer and
    // not for its alignment.
    EXPECT_EQ(os().mmap(nullptr, c.size, PROT_READ, MAP_SHARED, fd, off_t(m.offset + 4096)), MAP_FAILED);
    drm_mode_fb_cmd f{};
    f.width = 100;
    f.height = 10;
    f.pitch = c.pitch;
    f.bpp = 32;
    f.depth = 24;
    f.handle = c.handle;
    ASSERT_EQ(req(DRM_IOCTL_MODE_ADDFB, &f), 0);
    ASSERT_EQ(setCrtc(f.fb_id, 100, 10), 0);
    std::memset(p, 0x5A, 448);
    const SimDrm::Picture pic = card->picture();
    // The same address, not a copy: what a program writes through its mapping is what the card
    // shows.
    ASSERT_EQ(pic.pixels, p);
    EXPECT_EQ(pic.width, 100u);
    EXPECT_EQ(pic.pitch, 448u);

    // Removing the shown framebuffer switches the CRTC off.
    uint32_t other = makeFb(100, 10);
    ASSERT_EQ(setCrtc(other, 100, 10), 0);
    // This request takes a pointer to the bare id, not a structure. The first framebuffer stays,
    // so it can be shown again below.
    ASSERT_EQ(req(DRM_IOCTL_MODE_RMFB, &other), 0);
    EXPECT_EQ(card->shownFb(), 0u);
    // Puts a framebuffer of this descriptor back on the display, so that the close has to take
    // away one that is being shown.
    ASSERT_EQ(setCrtc(f.fb_id, 100, 10), 0);

    // The close takes what the descriptor made, and the console's helper takes the display.
    EXPECT_TRUE(card->master());
    ASSERT_EQ(os().close(fd), 0);
    EXPECT_TRUE(card->showsConsole());
    EXPECT_EQ(card->shownMode().hdisplay, 1920);
    EXPECT_FALSE(card->master());
    EXPECT_EQ(card->framebuffers(), 0u);
    // Zero although no buffer was destroyed by request, not even the one whose framebuffer was
    // removed above.
    EXPECT_EQ(card->dumbBuffers(), 0u);
    EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0x5A) << "a mapping outlives its buffer";
}

// A long run of frames makes a few requests each: the card keeps the last ones, as the
// machine's call record does, and refuses a range it has given up.
TEST_F(SimDrmTest, TheRequestRecordKeepsTheLastRequestsAndRefusesARangeGivenUp)
{
    make();
    // A mark is a position in the run of all requests so far, and since() gives the range from
    // there to the newest.
    const uint64_t start = card->requests.mark();
    // Three times what the record holds, so the entries right after the first mark are certain to
    // have been dropped.
    const size_t n = 3 * SimCallRecord::DefaultCapacity;
    drm_get_cap cap{};
    cap.capability = DRM_CAP_DUMB_BUFFER;
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(req(DRM_IOCTL_GET_CAP, &cap), 0);
    const uint64_t recent = card->requests.mark();
    // A failing request of another kind, so the last entry can be told from the many before it.
    EXPECT_EQ(req(DRM_IOCTL_MODE_GETPLANE, nullptr), -1);
    EXPECT_EQ(card->requests.size(), SimCallRecord::DefaultCapacity);
    // The total also counts requests no longer kept. Opening the card adds none, so it is the n
    // from the loop and this one.
    EXPECT_EQ(card->requests.total(), n + 1);
    // A range whose start is gone is refused with an exception, so a test cannot mistake the
    // remainder for the whole.
    EXPECT_THROW(card->requests.since(start), std::out_of_range);
    const SimCallRecord::Range last = card->requests.since(recent);
    ASSERT_EQ(std::distance(last.begin(), last.end()), 1);
    EXPECT_EQ(last.begin()->request, DRM_IOCTL_MODE_GETPLANE);
    EXPECT_EQ(last.begin()->error, EINVAL);
}

} // namespace
} // namespace rt::test
