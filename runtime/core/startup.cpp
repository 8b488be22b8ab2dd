// Interim: replaced by the start-up and exit path.
#include "runtime/core/startup.h"

#include "runtime/core/unwind.h"

namespace rt {

int rtmain(int, char**, Program progrm)
{
    try {
        return progrm();
    } catch (const AppUnwind& u) {
        return u.result();
    }
}

} // namespace rt
