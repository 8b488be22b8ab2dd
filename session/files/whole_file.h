// A file written whole or not at all. The bytes go to a temporary file beside the target
// (".NAME.PID-N", hidden, on the same file system), which is renamed over the target only
// when it is complete: a failed write, or a writer that gives up, leaves the target as it
// was, and the temporary file is removed, also when a signal or exit() ends the process
// meanwhile. A target that exists keeps its permissions, and one that may not be written is
// refused; one reached through a symbolic link is replaced where the link points. A target that is not a regular file (a device, a pipe,
// /dev/stdout) is written in place, since there is nothing there to replace.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace outfiles {

class WholeFile {
public:
    explicit WholeFile(std::string target) : target_(std::move(target)) {}
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile() { abandon(); }

    // Creates the temporary file; false with the cause in why().
    bool open();
    // Appends; false with the cause in why(), and every later write fails as well.
    bool write(const void* data, size_t size);
    // Completes the file and puts it in the target's place; false with the cause in why(),
    // the target then as it was.
    bool commit();
    // Removes what was written; the target stays as it was.
    void abandon();

    bool failed() const { return error_ != 0; }
    // "cannot write TARGET: " and the system's reason for the first failure.
    std::string why() const;
    const std::string& target() const { return target_; }

private:
    bool fail(int error);

    std::string target_;      // as the caller names it
    std::string real_;        // the file replaced: the target, or where its link points
    std::string temporary_;   // "" while nothing is open, or when writing in place
    int fd_ = -1;
    int error_ = 0;
    int leftover_ = -1;       // its entry in the exit cleanup
};

} // namespace outfiles
