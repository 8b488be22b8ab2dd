#include "runtime/io/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <vtgfx/devices.h>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/os/os.h"

namespace rt {

namespace {

// Writes the first `count` bytes of outbuf and returns how many of them went out (0 when
// the write failed).
int32_t writeOut(int32_t count)
{
    ssize_t n = os().write(dseg.outfd, dseg.outbufptr(), static_cast<size_t>(count));
    return n < 0 ? 0 : static_cast<int32_t>(std::min<ssize_t>(n, count));
}

} // namespace

int32_t intr29(const uint8_t* name, int32_t mode)
{
    char path[fnsize];
    const uint8_t* p = name;
    while (*p == 0x20)
        ++p;
    int32_t n = 0;
    for (;; ++p) {
        uint8_t v = *p & 0x7F;
        if (v < 0x21 || v > 0x7E || v == ',')
            break;
        if (n == fnsize - 1) {   // no room for another character and the zero
            error(ErrIo);
            return -1;
        }
        path[n++] = static_cast<char>(v);
        if (*p & 0x80)   // an application string's last byte
            break;
    }
    path[n] = 0;

    int fd;
    if (mode == 0) {
        fd = os().open(path, O_RDONLY);
    } else if (mode == 1) {
        fd = os().open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } else {
        error(ErrIo);
        return -1;
    }
    if (fd < 0) {
        error(ErrIo);
        return -1;
    }
    return fd;
}

void intr24(int32_t handle, int32_t mode)
{
    // Bit 5 makes the side letter lower case; the mode keeps the caller's case, and only
    // upper case means buffered.
    switch (mode | 0x20) {
    case 'i':
        dseg.infd = handle;
        dseg.inbufflg = mode;
        break;
    case 'o':
        dseg.outfd = handle;
        dseg.outbufflg = mode;
        break;
    default:
        error(ErrIo);
        break;
    }
}

void intr32(int32_t handle)
{
    if (os().close(handle) < 0)
        error(ErrIo);
}

void openi3()
{
    if (dseg.inbufflg == 'I') {   // used up, so that the first read fetches a block
        dseg.inbufsiz = bufsiz;
        dseg.ininx = bufsiz;
    }
    // A fresh reading: only reading past this file's own end twice is an error.
    dseg.charin = 0;
    (void)os().lseek(dseg.infd, 0, SEEK_SET);   // a handle that cannot seek reads on from where it is
}

void openo3()
{
    if (dseg.outbufflg == 'O') {   // bytes still waiting are discarded
        dseg.outbufsiz = bufsiz;
        dseg.outinx = 0;
    }
    (void)os().lseek(dseg.outfd, 0, SEEK_SET);
}

int32_t chin3()
{
    bool ok;
    int32_t c = 0;
    if (dseg.inbufflg == 'I') {
        if (dseg.ininx >= dseg.inbufsiz) {
            ssize_t n = os().read(dseg.infd, dseg.inbufptr(), bufsiz);
            dseg.inbufsiz = n < 0 ? -1 : static_cast<int32_t>(n);
            dseg.ininx = 0;
        }
        ok = dseg.ininx < dseg.inbufsiz;
        if (ok)
            c = dseg.inbuf[dseg.ininx++];
    } else {
        uint8_t b = 0;
        ok = os().read(dseg.infd, &b, 1) == 1;
        c = b;
    }
    if (!ok) {
        if (dseg.charin == EOF_CHAR)   // reading past the end a second time
            error(ErrIo);
        c = EOF_CHAR;
    }
    dseg.charin = c;
    dseg.lastch = c;
    return c;
}

void chout3(int32_t c)
{
    if (dseg.outbufflg == 'O') {
        dseg.outbuf[dseg.outinx++] = static_cast<uint8_t>(c);
        if (dseg.outinx >= dseg.outbufsiz) {
            int32_t count = dseg.outinx;
            dseg.outinx = 0;   // a failed write loses the block all the same
            if (writeOut(count) != count)
                error(ErrIo);
        }
        return;
    }
    uint8_t b = static_cast<uint8_t>(c);
    if (os().write(dseg.outfd, &b, 1) != 1)
        error(ErrIo);
}

void close3()
{
    if (dseg.outbufflg != 'O' || dseg.outinx <= 0)
        return;
    int32_t written = writeOut(dseg.outinx);
    // Only the bytes not yet written stay waiting, so that closing again completes the file
    // without sending any byte twice.
    int32_t left = dseg.outinx - written;
    std::memmove(dseg.outbufptr(), dseg.outbufptr() + written, static_cast<size_t>(left));
    dseg.outinx = left;
    if (left > 0)
        error(ErrIo);
}

} // namespace rt
