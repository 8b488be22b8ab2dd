#include "session/window/presenting_os.h"

#include <chrono>

#include "runtime/os/linux_abi.h"

namespace toruswindow {

namespace {

// The requests after which the display would show something new, or the program looks for
// input.
bool presentingRequest(unsigned long request)
{
    return request == rt::lx::FbioPanDisplay || request == rt::lx::FbioWaitForVSync ||
           request == rt::lx::FbioPutCmap || request == rt::lx::FionRead || request == rt::lx::EviocGKey16;
}

} // namespace

int PresentingOs::ioctl(int fd, unsigned long request, void* arg)
{
    const int result = ForwardingOs::ioctl(fd, request, arg);
    if (presentingRequest(request) && onPresentingPoint)
        onPresentingPoint();
    return result;
}

int PresentingOs::gettimeofday(timeval* tv)
{
    using namespace std::chrono;
    const int64_t us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    machine_.setClock(us);   // the machine's own clock follows, for whatever reads it there
    return ForwardingOs::gettimeofday(tv);
}

} // namespace toruswindow
