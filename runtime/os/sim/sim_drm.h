// The simulated "/dev/dri/card0": a DRM device with kernel mode setting, as strict as the
// kernel's request checks. It has connectors with mode lists, one CRTC showing the console's
// framebuffer at start-up, dumb buffers that mmap hands out, framebuffers made from them,
// page flips that complete at the next vertical blank of the virtual clock and whose events
// arrive on read, the vblank wait, and a master that another program may hold already.
// Closing the last descriptor does what the kernel does: the descriptor's framebuffers and
// buffers go, the master is dropped and the console's configuration comes back.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/os/kernel_drm.h"
#include "runtime/os/sim/call_record.h"
#include "runtime/os/sim/sim_device.h"

namespace rt {

class SimOs;

class SimDrm : public SimDevice {
public:
    struct Mode {
        uint32_t width, height, refresh;
        bool preferred = false;
    };
    struct Connector {
        bool connected = true;
        std::vector<Mode> modes;
    };
    struct Config {
        std::vector<Connector> connectors = {Connector{true, withVga()}};
        bool dumb = true;                 // DRM_CAP_DUMB_BUFFER
        bool xrgb8888 = true;             // takes 32-bit framebuffers; otherwise only RGB565
        bool masterHeld = false;          // another program (a compositor) is the master
        bool vblank = true;               // answers DRM_IOCTL_WAIT_VBLANK
        uint64_t memory = 64u << 20;      // dumb buffer memory; beyond it ENOMEM
        // Requests that fail with the given errno, whatever their record says.
        std::map<unsigned long, int> failing = {};
    };
    // Mode lists of an ordinary monitor, with and without 640 x 480; 1920 x 1080 is preferred.
    static std::vector<Mode> withVga();
    static std::vector<Mode> withoutVga();

    SimDrm(SimOs& os, Config config);

    int open(int flags) override;
    void close() override;
    ssize_t read(void* buf, size_t count) override;
    int ioctl(unsigned long request, void* arg) override;
    void* mmap(size_t length, off_t offset) override;

    // What the display shows: the framebuffer on the CRTC (0 when it is off), whether that is
    // the console's, and the pixels of ours.
    uint32_t shownFb() const { return crtc_.fb; }
    bool showsConsole() const { return crtc_.fb == ConsoleFb; }
    const drm_mode_modeinfo& shownMode() const { return crtc_.mode; }
    struct Picture {
        const uint8_t* pixels = nullptr;
        uint32_t width = 0, height = 0, pitch = 0, bpp = 0;
    };
    // Null pixels unless one of our framebuffers is shown; `next`: as the display will show it
    // from the next vertical blank, a pending flip done.
    Picture picture(bool next = false) const;
    bool master() const { return master_; }
    bool flipPending() const { return pending_ != nullptr; }
    size_t framebuffers() const { return fbs_.size(); }
    size_t dumbBuffers() const { return dumbs_.size(); }
    int openCount() const { return openCount_; }
    bool refuseMmap = false;   // mmap of a dumb buffer fails with EINVAL
    // A console in text mode comes on the display: the kernel's framebuffer helper shows the
    // console's framebuffer again, unless a master holds the card.
    void consoleShown();
    uint64_t vblankCount() const;
    int64_t vblankPeriodUs() const;

    // The requests, newest last (kind Ioctl: the number, the result and errno): the last ones
    // up to the record's bound, so that a long run holds a fixed amount; since(mark) refuses a
    // range the ring has given up.
    SimCallRecord requests;
    int flips = 0;          // page flips that completed
    int hungReads = 0;      // blocking reads with no event to come: the process would hang
    int opens = 0;

    static constexpr uint32_t ConsoleFb = 1;
    static constexpr uint32_t CrtcId = 31, EncoderId = 41, FirstConnectorId = 51;

private:
    struct Dumb {
        uint32_t width, height, bpp, pitch;
        std::shared_ptr<std::vector<uint8_t>> memory;
    };
    struct Fb {
        uint32_t width, height, pitch, bpp, handle;
    };
    struct Crtc {
        uint32_t fb = 0, x = 0, y = 0;
        drm_mode_modeinfo mode{};
        bool modeValid = false;
        uint32_t connector = 0;
    };
    int answer(unsigned long request, void* arg);
    // The requests with a record, each answered by one of these: the listings,
    int getResources(void* arg), getConnector(void* arg), getEncoder(void* arg), getCrtc(void* arg);
    // the buffers and framebuffers,
    int createDumb(void* arg), mapDumb(void* arg), destroyDumb(void* arg), addFb(void* arg), removeFb(void* arg);
    // and the display.
    int setCrtc(void* arg), pageFlip(void* arg), waitVblank(void* arg);
    void completeFlip();          // the pending flip takes effect, its event is queued
    void catchUp();               // flips whose vblank has passed on the clock complete
    void lastClose();
    bool connectorOk(uint32_t id) const { return id >= FirstConnectorId && id < FirstConnectorId + config_.connectors.size(); }

    SimOs& os_;
    Config config_;
    int openCount_ = 0;
    bool master_ = false;
    bool nonBlocking_ = false;
    Crtc crtc_, console_;
    std::map<uint32_t, Dumb> dumbs_;
    std::map<uint32_t, Fb> fbs_;
    std::vector<std::shared_ptr<std::vector<uint8_t>>> retired_;   // mapped memory of destroyed buffers
    uint32_t nextHandle_ = 1, nextFb_ = 100;
    uint64_t used_ = 0;
    int64_t epochUs_ = 0;          // the clock at vblank 0
    struct Flip {
        uint32_t fb;
        uint64_t atVblank;
        bool event;
        uint64_t userData;
    };
    std::unique_ptr<Flip> pending_;
    std::deque<drm_event_vblank> events_;
};

// A drm_mode_modeinfo for w x h at `refresh` Hz (CVT-like timings; the name is "WxH").
drm_mode_modeinfo simDrmMode(const SimDrm::Mode& m);

} // namespace rt
