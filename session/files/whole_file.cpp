/*
 * Writes a target through a temporary file that replaces it by rename, or directly when the target
 * exists and is not a regular file. The calls run open, write as often as needed, then commit. The
 * first error is kept in error_ and makes later writes and the commit fail until open clears it.
 * The temporary file stays entered in the exit cleanup until commit has renamed it or abandon has
 * unlinked it.
 */
#include "session/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "session/files/exit_cleanup.h"

namespace outfiles {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> made{0};   // temporary files made by this process, for their names

} // namespace

bool WholeFile::fail(int error)
{
    // Later errors are often only consequences, so the first one stays. A zero errno becomes EIO,
    // since zero here means no failure.
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return false;
}

std::string WholeFile::why() const
{
    return "cannot write " + target_ + ": " + std::strerror(error_ != 0 ? error_ : EIO);
}

bool WholeFile::open()
{
    // Opening again drops an unfinished earlier attempt before its error is cleared.
    abandon();
    error_ = 0;
    struct stat st{};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0 || fail(errno);
    }
    real_ = target_;
    struct stat link{};
    if (exists && ::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        const fs::path to = fs::canonical(target_, ec);
        if (ec)
            return fail(ec.value());
        real_ = to.string();
    }
    // A file its owner may not write stays as it is, as it would if it were written in place.
    if (exists && ::access(real_.c_str(), W_OK) != 0)
        return fail(errno);
    const fs::path at(real_);
    const std::string stem = (at.parent_path() / ("." + at.filename().string() + ".")).string() +
                             std::to_string(::getpid()) + "-";
    // Made as the target would be (0666 less the umask), or with the permissions it has.
    do {
        // O_EXCL refuses a name already taken, and the loop then tries the next number.
        temporary_ = stem + std::to_string(made++);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EEXIST);
    if (fd_ < 0) {
        temporary_.clear();
        return fail(errno);
    }
    leftover_ = remember(temporary_, Leftover::File);
    // The mode given to open is cut by the umask; fchmod is not, so the target's exact bits are
    // set.
    if (exists && ::fchmod(fd_, st.st_mode & 07777) != 0)
        return fail(errno);
    return true;
}

bool WholeFile::write(const void* data, size_t size)
{
    if (error_ != 0)
        return false;
    if (fd_ < 0)
        return fail(EBADF);
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a full disk; otherwise the loop might never end.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WholeFile::commit()
{
    if (fd_ < 0 && error_ == 0)
        fail(EBADF);
    if (error_ == 0) {
        // Cleared before the close, so that abandon cannot close the same descriptor twice when
        // close fails.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
    }
    if (error_ == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), real_.c_str()) != 0)
        fail(errno);
    if (error_ != 0) {
        abandon();
        return false;
    }
    temporary_.clear();
    forget(leftover_);
    leftover_ = -1;
    return true;
}

void WholeFile::abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        (void)::unlink(temporary_.c_str());
    temporary_.clear();
    // Without an entry this is -1, which forget ignores, so abandon may run repeatedly.
    forget(leftover_);
    leftover_ = -1;
}

} // namespace outfiles
