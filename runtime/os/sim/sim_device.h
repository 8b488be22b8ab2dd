// One device of the simulated machine. A device answers the calls made on a descriptor
// opened on its path; what it does not support fails the way the kernel would.
#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/mman.h>
#include <sys/types.h>

namespace rt {

class SimDevice {
public:
    virtual ~SimDevice() = default;

    // Called for every successful open of the device's path; flags as given to open.
    virtual int open(int /*flags*/) { return 0; }
    virtual void close() {}
    virtual ssize_t read(void* /*buf*/, size_t /*count*/) { return fail(EINVAL); }
    virtual ssize_t write(const void* /*buf*/, size_t /*count*/) { return fail(EINVAL); }
    virtual off_t lseek(off_t /*offset*/, int /*whence*/) { return fail(ESPIPE); }
    virtual int ioctl(unsigned long /*request*/, void* /*arg*/) { return fail(ENOTTY); }
    virtual void* mmap(size_t /*length*/, off_t /*offset*/)
    {
        errno = ENODEV;
        return MAP_FAILED;
    }

protected:
    static int fail(int err)
    {
        errno = err;
        return -1;
    }
};

} // namespace rt
