// A folder on a nearly full disk, for the programs' failed writes. Where the test may mount
// one (as root), it is a small tmpfs of its own that holds `room` bytes; elsewhere the folder
// is ordinary and the program runs with its file size limited to `room` bytes
// (RLIMIT_FSIZE, SIGXFSZ ignored so that the write fails instead of ending it).
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/apps/sim_program.h"

namespace torussim::test {

class FullDisk {
public:
    explicit FullDisk(size_t room) : room_(room)
    {
        path_ = dir_.path / "disk";
        fs::create_directory(path_);
        const std::string options = "size=" + std::to_string(room) + ",mode=0755";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullDisk()
    {
        if (mounted_)
            (void)::umount2(path_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const fs::path& path() const { return path_; }
    // Shell text in front of the program's command (runProgram's `before`).
    std::string before() const
    {
        return mounted_ ? std::string() : "trap '' XFSZ; prlimit --fsize=" + std::to_string(room_) + " --";
    }
    // What the system says to a write that does not fit.
    std::string reason() const { return mounted_ ? "No space left on device" : "File too large"; }

private:
    size_t room_;
    TempDir dir_;
    fs::path path_;
    bool mounted_ = false;
};

} // namespace torussim::test
