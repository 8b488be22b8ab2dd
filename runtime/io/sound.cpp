#include "runtime/io/sound.h"

#include <string>

#include "runtime/os/os.h"

namespace rt {

namespace {
constexpr const char* player = "omxplayer";
}

void intr103(const uint8_t* name)
{
    std::string file;
    for (const uint8_t* p = name; *p; ++p) {
        if (*p & 0x80) {
            file += static_cast<char>(*p & 0x7F);
            break;
        }
        file += static_cast<char>(*p);
    }
    // The player is run directly, without a shell, so the name reaches it as one argument
    // whatever it holds. The child is collected by the SIGCHLD handler when it ends; a
    // failed start is not reported.
    char* argv[] = {const_cast<char*>(player), file.data(), nullptr};
    (void)os().spawn(player, argv);
}

} // namespace rt
