// One row of a device's request table: the request, whether its argument is missing, and
// what the device answers (the result, and errno when it fails).
#pragma once

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/os/os.h"

namespace rt::test {

struct RequestCase {
    const char* name;
    unsigned long request;
    bool nullArg;
    int result, err;
};

// Sends the row's request on `fd` with `arg` (or none) and checks the answer.
inline void expectAnswer(int fd, const RequestCase& c, void* arg)
{
    errno = 0;
    EXPECT_EQ(os().ioctl(fd, c.request, c.nullArg ? nullptr : arg), c.result);
    if (c.result < 0) {
        EXPECT_EQ(errno, c.err);
    }
}

} // namespace rt::test
