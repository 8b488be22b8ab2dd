/*
 * Plays a display card with one CRTC and one encoder, driven by the simulated clock. Vertical
 * blanks are not ticked but worked out from the clock and epochUs_. Each ioctl first applies a
 * flip that has fallen due, then gives a configured failure or passes the request to its handler.
 * A client creates a dumb buffer, wraps it in a framebuffer, shows it with setCrtc and then queues
 * flips; a completed flip changes crtc_ and may leave an event for read. console_ keeps the
 * start-up picture, to be put back when the last descriptor closes.
 */
#include "runtime/os/sim/sim_drm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <utility>

#include "runtime/os/sim/sim_os.h"

namespace rt {

namespace {

// Handle 1 maps at 0x100000000 and handle 2 at 0x200000000, so mmap gets the handle back by
// dividing.
constexpr uint64_t MapBase = 0x100000000ull;   // fake offsets of MAP_DUMB, one 4 GiB slot per handle

// DRM structures carry user pointers as 64-bit integers; going through uintptr_t fits them to the
// pointer size of the build.
template <typename T>
T* at(uint64_t pointer)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(pointer));
}

} // namespace

// The last four modes are what withoutVga leaves out. 640x480 stands at 75 Hz before 60 Hz, so a
// search by size alone meets the faster one first.
std::vector<SimDrm::Mode> SimDrm::withVga()
{
    return {{1920, 1080, 60, true}, {1280, 1024, 60}, {1280, 720, 60}, {1024, 768, 60},
            {800, 600, 60},         {640, 480, 75},   {640, 480, 60},  {720, 400, 70}};
}

std::vector<SimDrm::Mode> SimDrm::withoutVga()
{
    return {{1920, 1080, 60, true}, {1280, 1024, 60}, {1280, 720, 60}, {1024, 768, 60}};
}

// Builds the timings by adding fixed blanking to the visible size, which gives a consistent mode
// but not a standard's exact figures.
drm_mode_modeinfo simDrmMode(const SimDrm::Mode& m)
{
    drm_mode_modeinfo d{};
    d.hdisplay = static_cast<uint16_t>(m.width);
    d.hsync_start = static_cast<uint16_t>(m.width + 48);
    d.hsync_end = static_cast<uint16_t>(m.width + 80);
    d.htotal = static_cast<uint16_t>(m.width + 160);
    d.vdisplay = static_cast<uint16_t>(m.height);
    d.vsync_start = static_cast<uint16_t>(m.height + 3);
    d.vsync_end = static_cast<uint16_t>(m.height + 7);
    d.vtotal = static_cast<uint16_t>(m.height + 30);
    d.vrefresh = m.refresh;
    // The pixel clock in kHz: 1920x1080 at 60 Hz has totals 2080 and 1110, so 2080 * 1110 * 60 /
    // 1000 = 138528. The product is taken in 64 bits because a large mode could overflow 32.
    d.clock = static_cast<uint32_t>(uint64_t{d.htotal} * d.vtotal * m.refresh / 1000);
    d.type = DRM_MODE_TYPE_DRIVER | (m.preferred ? DRM_MODE_TYPE_PREFERRED : 0);
    std::snprintf(d.name, sizeof d.name, "%ux%u", m.width, m.height);
    return d;
}

SimDrm::SimDrm(SimOs& os, Config config) : os_(os), config_(std::move(config))
{
    // Blank 0 is the moment the card is made.
    epochUs_ = os_.clock();
    // At start-up the console's framebuffer shows on the first connected connector, in its
    // preferred mode.
    for (size_t i = 0; i < config_.connectors.size(); ++i) {
        const Connector& c = config_.connectors[i];
        if (!c.connected || c.modes.empty())
            continue;
        // The first mode stands in when none is marked preferred.
        const Mode* chosen = &c.modes.front();
        for (const Mode& m : c.modes)
            if (m.preferred) {
                chosen = &m;
                break;
            }
        console_.fb = ConsoleFb;
        console_.mode = simDrmMode(*chosen);
        console_.modeValid = true;
        // Connector ids are the index plus FirstConnectorId; getConnector subtracts it again.
        console_.connector = FirstConnectorId + static_cast<uint32_t>(i);
        break;
    }
    crtc_ = console_;
}

int SimDrm::open(int flags)
{
    ++opens;
    // Counts the descriptors now open, while opens keeps the number ever opened. A later open does
    // not gain mastery by itself and has to ask with SET_MASTER.
    ++openCount_;
    nonBlocking_ = (flags & O_NONBLOCK) != 0;
    // The first to open a card without a master becomes its master.
    if (openCount_ == 1 && !config_.masterHeld)
        master_ = true;
    return 0;
}

void SimDrm::close()
{
    if (openCount_ > 0 && --openCount_ == 0)
        lastClose();
}

void SimDrm::lastClose()
{
    // A flip already due is applied and counted before the rest is dropped; one still ahead is
    // lost without an event.
    catchUp();
    pending_.reset();
    events_.clear();
    fbs_.clear();
    // Pointers given out by mmap point into this memory, so it is held on in retired_ after the
    // handles are gone.
    for (auto& [h, d] : dumbs_)
        retired_.push_back(d.memory);
    dumbs_.clear();
    used_ = 0;
    master_ = false;
    // The console's framebuffer helper takes the display back.
    crtc_ = console_;
}

// Gives the display back to the console unless a master holds it. Unlike lastClose it leaves the
// client's buffers and framebuffers in place.
void SimDrm::consoleShown()
{
    if (master_)
        return;
    catchUp();
    pending_.reset();
    crtc_ = console_;
}

// Whole periods since the epoch: with the epoch at 0 and 60 Hz, a clock of 50000 us gives 50000 /
// 16666 = 3. A clock before the epoch counts as 0.
uint64_t SimDrm::vblankCount() const
{
    const int64_t since = os_.clock() - epochUs_;
    return since <= 0 ? 0 : static_cast<uint64_t>(since / vblankPeriodUs());
}

// Falls back to 60 Hz when the CRTC is off or its mode has no rate, which also keeps the division
// from meeting zero. The result is cut to whole microseconds, 16666 at 60 Hz.
int64_t SimDrm::vblankPeriodUs() const
{
    const uint32_t hz = crtc_.modeValid && crtc_.mode.vrefresh ? crtc_.mode.vrefresh : 60;
    return 1000000 / hz;
}

// Makes the pending flip take effect without asking whether it is due; that is for the caller to
// settle.
void SimDrm::completeFlip()
{
    if (!pending_)
        return;
    crtc_.fb = pending_->fb;
    ++flips;
    if (pending_->event) {
        drm_event_vblank e{};
        e.base.type = DRM_EVENT_FLIP_COMPLETE;
        e.base.length = sizeof e;
        e.user_data = pending_->userData;
        // The event bears the time of its own blank, not of the call that noticed it: blank 3 at
        // 60 Hz from epoch 0 gives 49998 us, however late the client looks.
        const int64_t t = epochUs_ + static_cast<int64_t>(pending_->atVblank) * vblankPeriodUs();
        e.tv_sec = static_cast<uint32_t>(t / 1000000);
        e.tv_usec = static_cast<uint32_t>(t % 1000000);
        e.sequence = static_cast<uint32_t>(pending_->atVblank);
        e.crtc_id = CrtcId;
        events_.push_back(e);
    }
    pending_.reset();
}

// Nothing runs between calls, so a flip that fell due meanwhile is applied when the next call
// comes in. A caller that reads or replaces the display state does this first.
void SimDrm::catchUp()
{
    if (pending_ && vblankCount() >= pending_->atVblank)
        completeFlip();
}

ssize_t SimDrm::read(void* buf, size_t count)
{
    catchUp();
    // Sleeping makes sense only if the pending flip will bring an event; without one, no later
    // blank would wake the reader.
    if (events_.empty() && pending_ && pending_->event && !nonBlocking_) {
        // A blocking read sleeps until the flip's vertical blank.
        os_.setClock(epochUs_ + static_cast<int64_t>(pending_->atVblank) * vblankPeriodUs());
        completeFlip();
    }
    // A blocking read would wait for ever here. It is counted in hungReads and answered with
    // EAGAIN so that the simulation can go on.
    if (events_.empty()) {
        if (!nonBlocking_)
            ++hungReads;
        return fail(EAGAIN);
    }
    // Whole events only, as many as fit; a buffer too small for the first one gets EINVAL.
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buf);
    // An event takes 32 bytes, so a buffer of 100 receives up to three and the rest stay queued.
    while (!events_.empty() && done + sizeof(drm_event_vblank) <= count) {
        std::memcpy(out + done, &events_.front(), sizeof(drm_event_vblank));
        events_.pop_front();
        done += sizeof(drm_event_vblank);
    }
    if (done == 0)
        return fail(EINVAL);
    return static_cast<ssize_t>(done);
}

int SimDrm::ioctl(unsigned long request, void* arg)
{
    catchUp();
    int r;
    // failing maps a request to the errno it must give. The handler is then not run, so the card's
    // state stays as it was apart from a flip that was due.
    auto f = config_.failing.find(request);
    if (f != config_.failing.end())
        r = fail(f->second);
    else
        r = answer(request, arg);
    requests.add(SimCallKind::Ioctl, "", request, 0, r, r < 0 ? errno : 0);
    return r;
}

int SimDrm::answer(unsigned long request, void* arg)
{
    // The requests only the master may make.
    const bool masterOnly = request == DRM_IOCTL_MODE_SETCRTC || request == DRM_IOCTL_MODE_PAGE_FLIP;
    // This stands before any look at the arguments, so a client that is not master gets EACCES
    // even for a bad CRTC id.
    if (masterOnly && !master_)
        return fail(EACCES);
    switch (request) {
    case DRM_IOCTL_GET_CAP: {
        auto* c = static_cast<drm_get_cap*>(arg);
        // The preferred depth agrees with what addFb accepts: 24 with xrgb8888, else 16.
        if (c->capability == DRM_CAP_DUMB_BUFFER)
            c->value = config_.dumb ? 1 : 0;
        else if (c->capability == DRM_CAP_DUMB_PREFERRED_DEPTH)
            c->value = config_.xrgb8888 ? 24 : 16;
        else if (c->capability == DRM_CAP_VBLANK_HIGH_CRTC)
            c->value = 1;
        else
            return fail(EINVAL);
        return 0;
    }
    case DRM_IOCTL_SET_MASTER:
        // Asking again while master succeeds and changes nothing.
        if (master_)
            return 0;
        if (config_.masterHeld)
            return fail(EBUSY);
        master_ = true;
        return 0;
    case DRM_IOCTL_DROP_MASTER:
        if (!master_)
            return fail(EINVAL);
        master_ = false;
        return 0;
    default:
        break;
    }
    using Handler = int (SimDrm::*)(void*);
    // A new request needs an entry here or a case above, or it ends in the EINVAL below.
    static const std::pair<unsigned long, Handler> handlers[] = {
        {DRM_IOCTL_MODE_GETRESOURCES, &SimDrm::getResources}, {DRM_IOCTL_MODE_GETCONNECTOR, &SimDrm::getConnector},
        {DRM_IOCTL_MODE_GETENCODER, &SimDrm::getEncoder},     {DRM_IOCTL_MODE_GETCRTC, &SimDrm::getCrtc},
        {DRM_IOCTL_MODE_SETCRTC, &SimDrm::setCrtc},           {DRM_IOCTL_MODE_CREATE_DUMB, &SimDrm::createDumb},
        {DRM_IOCTL_MODE_MAP_DUMB, &SimDrm::mapDumb},          {DRM_IOCTL_MODE_DESTROY_DUMB, &SimDrm::destroyDumb},
        {DRM_IOCTL_MODE_ADDFB, &SimDrm::addFb},               {DRM_IOCTL_MODE_RMFB, &SimDrm::removeFb},
        {DRM_IOCTL_MODE_PAGE_FLIP, &SimDrm::pageFlip},        {DRM_IOCTL_WAIT_VBLANK, &SimDrm::waitVblank},
    };
    for (const auto& [number, handler] : handlers)
        if (number == request)
            return (this->*handler)(arg);
    return fail(EINVAL);
}

// Serves the usual two calls: one with zero counts to learn the sizes, a second with arrays of
// that size. If the list has grown in between, that array is left alone and the new count tells
// the caller to try again.
int SimDrm::getResources(void* arg)
{
    auto* r = static_cast<drm_mode_card_res*>(arg);
    // Arrays are filled only when the caller's count covers them; the counts are always set.
    const uint32_t nconn = static_cast<uint32_t>(config_.connectors.size());
    if (r->count_crtcs >= 1 && r->crtc_id_ptr)
        at<uint32_t>(r->crtc_id_ptr)[0] = CrtcId;
    if (r->count_encoders >= 1 && r->encoder_id_ptr)
        at<uint32_t>(r->encoder_id_ptr)[0] = EncoderId;
    if (r->count_connectors >= nconn && r->connector_id_ptr)
        for (uint32_t i = 0; i < nconn; ++i)
            at<uint32_t>(r->connector_id_ptr)[i] = FirstConnectorId + i;
    const uint32_t nfb = static_cast<uint32_t>(fbs_.size());
    if (r->count_fbs >= nfb && r->fb_id_ptr) {
        uint32_t i = 0;
        for (const auto& [id, fb] : fbs_)
            at<uint32_t>(r->fb_id_ptr)[i++] = id;
    }
    r->count_fbs = nfb;
    r->count_crtcs = 1;
    r->count_encoders = 1;
    r->count_connectors = nconn;
    r->min_width = r->min_height = 1;
    r->max_width = r->max_height = 8192;
    return 0;
}

int SimDrm::getConnector(void* arg)
{
    auto* c = static_cast<drm_mode_get_connector*>(arg);
    if (!connectorOk(c->connector_id))
        return fail(ENOENT);
    // The index is used unchecked, so connectorOk has to come first.
    const Connector& k = config_.connectors[c->connector_id - FirstConnectorId];
    // A disconnected connector lists no modes.
    const uint32_t nmodes = k.connected ? static_cast<uint32_t>(k.modes.size()) : 0;
    if (c->count_modes >= nmodes && c->modes_ptr)
        for (uint32_t i = 0; i < nmodes; ++i)
            at<drm_mode_modeinfo>(c->modes_ptr)[i] = simDrmMode(k.modes[i]);
    if (c->count_encoders >= 1 && c->encoders_ptr)
        at<uint32_t>(c->encoders_ptr)[0] = EncoderId;
    c->count_modes = nmodes;
    c->count_encoders = 1;
    c->count_props = 0;
    // Names the encoder only for the connector the CRTC is driving, and only while a framebuffer
    // shows.
    c->encoder_id = crtc_.connector == c->connector_id && crtc_.fb ? EncoderId : 0;
    c->connector_type = DRM_MODE_CONNECTOR_HDMIA;
    c->connector_type_id = c->connector_id - FirstConnectorId + 1;
    c->connection = k.connected ? 1 : 2;
    c->mm_width = 520;
    c->mm_height = 290;
    c->subpixel = 1;
    return 0;
}

int SimDrm::getEncoder(void* arg)
{
    auto* e = static_cast<drm_mode_get_encoder*>(arg);
    if (e->encoder_id != EncoderId)
        return fail(ENOENT);
    // One TMDS encoder, on the one CRTC while that shows anything.
    *e = drm_mode_get_encoder{EncoderId, DRM_MODE_ENCODER_TMDS, crtc_.fb ? CrtcId : 0, 1, 0};
    return 0;
}

// Reports what setCrtc needs to restore the picture later, ConsoleFb included. No connector is
// listed, so a client has to remember that itself.
int SimDrm::getCrtc(void* arg)
{
    auto* c = static_cast<drm_mode_crtc*>(arg);
    if (c->crtc_id != CrtcId)
        return fail(ENOENT);
    c->fb_id = crtc_.fb;
    c->x = crtc_.x;
    c->y = crtc_.y;
    c->mode_valid = crtc_.modeValid ? 1 : 0;
    c->mode = crtc_.modeValid ? crtc_.mode : drm_mode_modeinfo{};
    c->gamma_size = 256;
    c->count_connectors = 0;
    return 0;
}

// All checks come before the first change, so a refused request leaves the picture and a flip
// still pending as they were.
int SimDrm::setCrtc(void* arg)
{
    auto* c = static_cast<const drm_mode_crtc*>(arg);
    if (c->crtc_id != CrtcId)
        return fail(ENOENT);
    if (c->fb_id == 0 && !c->mode_valid) {   // switch the CRTC off
        // A flip still waiting is dropped with the mode, and its event is not sent.
        pending_.reset();
        crtc_ = Crtc{};
        return 0;
    }
    if (!c->mode_valid || c->count_connectors != 1 || !c->set_connectors_ptr)
        return fail(EINVAL);
    const uint32_t conn = at<const uint32_t>(c->set_connectors_ptr)[0];
    if (!connectorOk(conn))
        return fail(ENOENT);
    // The size of the framebuffer, against which the mode is checked at its offset: 1920 pixels
    // take a 1280-wide mode at x = 640 but not at 641.
    uint32_t w = 0, h = 0;
    // The console's framebuffer is not in fbs_, so its size comes from the start-up mode.
    if (c->fb_id == ConsoleFb) {
        w = console_.mode.hdisplay;
        h = console_.mode.vdisplay;
    } else {
        auto fb = fbs_.find(c->fb_id);
        if (fb == fbs_.end())
            return fail(ENOENT);
        w = fb->second.width;
        h = fb->second.height;
    }
    if (c->mode.hdisplay == 0 || c->mode.vdisplay == 0 || c->mode.vrefresh == 0)
        return fail(EINVAL);
    // The framebuffer must cover the mode at the offset.
    if (uint64_t{c->x} + c->mode.hdisplay > w || uint64_t{c->y} + c->mode.vdisplay > h)
        return fail(ENOSPC);
    // A pending flip is done first: the kernel waits for it.
    completeFlip();
    // Must be taken before crtc_.mode changes, since the period depends on it. With a count of 100
    // and a new rate of 70 Hz, the epoch below becomes the clock less 100 * 14285 us, and the
    // count is still 100.
    const uint64_t count = vblankCount();
    crtc_.fb = c->fb_id;
    crtc_.x = c->x;
    crtc_.y = c->y;
    crtc_.mode = c->mode;
    crtc_.modeValid = true;
    crtc_.connector = conn;
    // The vblank counter goes on from where it was at the new rate.
    epochUs_ = os_.clock() - static_cast<int64_t>(count) * vblankPeriodUs();
    return 0;
}

int SimDrm::createDumb(void* arg)
{
    auto* d = static_cast<drm_mode_create_dumb*>(arg);
    if (d->width == 0 || d->height == 0 || d->flags != 0)
        return fail(EINVAL);
    // Bits round up to whole bytes, so 15 bpp takes 2. The limits that follow also keep the pitch
    // sum well inside 32 bits.
    const uint32_t cpp = (d->bpp + 7) / 8;
    if (cpp == 0 || cpp > 4 || d->width > 8192 || d->height > 8192)
        return fail(EINVAL);
    // Lines are aligned to 64 bytes, as many drivers do.
    const uint32_t pitch = (d->width * cpp + 63) & ~63u;
    // The size includes the padding: 720 pixels at 16 bpp are 1440 bytes, the pitch is 1472, and
    // 400 lines take 588800.
    const uint64_t size = uint64_t{pitch} * d->height;
    if (used_ + size > config_.memory)
        return fail(ENOMEM);
    used_ += size;
    // Handles count upwards and are not given out again after a destroy or the last close, so an
    // old map offset does not reach a newer buffer.
    const uint32_t handle = nextHandle_++;
    dumbs_[handle] = Dumb{d->width, d->height, d->bpp, pitch, std::make_shared<std::vector<uint8_t>>(size, 0)};
    d->handle = handle;
    d->pitch = pitch;
    d->size = size;
    return 0;
}

// Gives the offset to pass to mmap; nothing is mapped yet.
int SimDrm::mapDumb(void* arg)
{
    auto* m = static_cast<drm_mode_map_dumb*>(arg);
    if (dumbs_.find(m->handle) == dumbs_.end())
        return fail(ENOENT);
    m->offset = MapBase * m->handle;
    return 0;
}

int SimDrm::destroyDumb(void* arg)
{
    auto* d = static_cast<const drm_mode_destroy_dumb*>(arg);
    auto it = dumbs_.find(d->handle);
    if (it == dumbs_.end())
        return fail(ENOENT);
    // The bytes count as free at once, although retired_ still holds the memory.
    used_ -= it->second.memory->size();
    retired_.push_back(it->second.memory);   // a mapping keeps the memory
    dumbs_.erase(it);
    return 0;
}

// Returns the buffer's own memory, so what the program draws is what picture() shows. The vector
// is not resized after createDumb, which keeps the pointer good.
void* SimDrm::mmap(size_t length, off_t offset)
{
    const uint64_t off = static_cast<uint64_t>(offset);
    // An offset inside a slot is refused: a mapping has to start at the beginning of a buffer. It
    // may be shorter than the buffer but not longer.
    auto it = off % MapBase == 0 ? dumbs_.find(static_cast<uint32_t>(off / MapBase)) : dumbs_.end();
    if (refuseMmap || it == dumbs_.end() || length == 0 || length > it->second.memory->size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return it->second.memory->data();
}

int SimDrm::addFb(void* arg)
{
    auto* f = static_cast<drm_mode_fb_cmd*>(arg);
    auto it = dumbs_.find(f->handle);
    if (it == dumbs_.end())
        return fail(ENOENT);
    // Two formats are known: 32 bpp with depth 24, if the card is configured for it, and 16 bpp
    // with depth 16.
    const bool xrgb = f->bpp == 32 && f->depth == 24;
    const bool rgb565 = f->bpp == 16 && f->depth == 16;
    if (!(rgb565 || (xrgb && config_.xrgb8888)))
        return fail(EINVAL);
    // Each line must hold its pixels, and all lines together must lie within the buffer.
    if (f->width == 0 || f->height == 0 || f->pitch < f->width * (f->bpp / 8) ||
        uint64_t{f->pitch} * f->height > it->second.memory->size())
        return fail(EINVAL);
    const uint32_t id = nextFb_++;
    fbs_[id] = Fb{f->width, f->height, f->pitch, f->bpp, f->handle};
    f->fb_id = id;
    return 0;
}

int SimDrm::removeFb(void* arg)
{
    // The argument is the bare id, not a structure.
    auto* id = static_cast<const uint32_t*>(arg);
    auto it = fbs_.find(*id);
    if (it == fbs_.end())
        return fail(ENOENT);
    // Removing the framebuffer being shown switches the CRTC off.
    if (crtc_.fb == *id || (pending_ && pending_->fb == *id)) {
        pending_.reset();
        crtc_ = Crtc{};
    }
    fbs_.erase(it);
    return 0;
}

// Queues a flip for the next blank and returns at once; crtc_ keeps the old framebuffer until
// completeFlip.
int SimDrm::pageFlip(void* arg)
{
    auto* f = static_cast<const drm_mode_crtc_page_flip*>(arg);
    if (f->crtc_id != CrtcId)
        return fail(ENOENT);
    if ((f->flags & ~uint32_t{DRM_MODE_PAGE_FLIP_FLAGS}) != 0 || f->reserved != 0)
        return fail(EINVAL);
    if (f->flags & DRM_MODE_PAGE_FLIP_ASYNC)
        return fail(EINVAL);
    // A flip changes the framebuffer of a running CRTC, so a setCrtc or the console's mode must
    // have come before.
    if (!crtc_.modeValid || crtc_.fb == 0)
        return fail(EINVAL);
    auto it = fbs_.find(f->fb_id);
    if (it == fbs_.end())
        return fail(ENOENT);
    // The offset and mode stay those of the last setCrtc, so the new framebuffer has to cover the
    // same area.
    if (uint64_t{crtc_.x} + crtc_.mode.hdisplay > it->second.width ||
        uint64_t{crtc_.y} + crtc_.mode.vdisplay > it->second.height)
        return fail(ENOSPC);
    // One flip can wait at a time. ioctl has already applied one that was due, so EBUSY means its
    // blank is still ahead.
    if (pending_)
        return fail(EBUSY);
    // At 60 Hz from epoch 0, a flip asked for at 50000 us is in period 3 and so takes effect at
    // blank 4, at 66664 us.
    pending_ = std::make_unique<Flip>(
        Flip{f->fb_id, vblankCount() + 1, (f->flags & DRM_MODE_PAGE_FLIP_EVENT) != 0, f->user_data});
    return 0;
}

int SimDrm::waitVblank(void* arg)
{
    auto* w = static_cast<drm_wait_vblank*>(arg);
    if (!config_.vblank)
        return fail(EOPNOTSUPP);
    const uint32_t type = w->request.type;
    if ((type & ~uint32_t(_DRM_VBLANK_TYPES_MASK | _DRM_VBLANK_FLAGS_MASK | _DRM_VBLANK_HIGH_CRTC_MASK)) != 0 ||
        (type & _DRM_VBLANK_EVENT) != 0)
        return fail(EINVAL);
    // The CRTC is named either by the secondary flag or by the high bits; with a single CRTC, 0 is
    // the one valid value.
    const uint32_t pipe = (type & _DRM_VBLANK_SECONDARY) ? 1 : (type & _DRM_VBLANK_HIGH_CRTC_MASK) >> _DRM_VBLANK_HIGH_CRTC_SHIFT;
    if (pipe != 0)
        return fail(EINVAL);
    if (!crtc_.modeValid)
        return fail(EINVAL);
    const uint64_t now = vblankCount();
    // A relative request counts from the current blank, so relative 0 just asks for the count. A
    // target already reached returns without moving the clock.
    uint64_t target = w->request.sequence;
    if ((type & _DRM_VBLANK_TYPES_MASK) == _DRM_VBLANK_RELATIVE)
        target += now;
    if (target > now) {
        // Waiting means moving the simulated clock to the blank, after which a flip due by then
        // must be applied.
        os_.setClock(epochUs_ + static_cast<int64_t>(target) * vblankPeriodUs());
        catchUp();
    }
    const int64_t t = epochUs_ + static_cast<int64_t>(vblankCount()) * vblankPeriodUs();
    w->reply.sequence = static_cast<uint32_t>(vblankCount());
    w->reply.tval_sec = t / 1000000;
    w->reply.tval_usec = t % 1000000;
    return 0;
}

// Finds the memory on show, or with next set, that of the flip still waiting. The result is empty
// when the framebuffer is not a client's, as with the console's, or its buffer has been destroyed.
SimDrm::Picture SimDrm::picture(bool next) const
{
    auto fb = fbs_.find(next && pending_ ? pending_->fb : crtc_.fb);
    if (fb == fbs_.end())
        return {};
    auto dumb = dumbs_.find(fb->second.handle);
    if (dumb == dumbs_.end())
        return {};
    // Starts at the CRTC's offset: y whole lines, then x pixels in bytes, so x = 10 at 32 bpp adds
    // 40. The pointer leads into the live buffer, not a copy.
    return Picture{dumb->second.memory->data() + size_t(crtc_.y) * fb->second.pitch + size_t(crtc_.x) * fb->second.bpp / 8,
                   crtc_.mode.hdisplay, crtc_.mode.vdisplay, fb->second.pitch, fb->second.bpp};
}

} // namespace rt
