// The files a runner reads before the program starts: the script, and the files it puts into
// the program's working folder. None is read past a bound, so an endless file (/dev/zero) or a
// huge one costs no more memory than a real one; a failure says which file and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/files/work_folder.h"

namespace torussim {

// Scripts are text written by people or small generators: 16 MiB is far beyond any of them.
inline constexpr size_t ScriptLimit = size_t{16} << 20;
// A file given to the program (--file): 64 MiB, the size of the program heap.
inline constexpr uint64_t InputFileLimit = uint64_t{64} << 20;

// A file being read: opened at once, read on in parts, each part up to a bound.
class InputFile {
public:
    // `what` names the file in the messages: "the script", "the texture".
    InputFile(const std::string& what, const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads on until `into` holds `limit` bytes or the file ends; false with "cannot read
    // WHAT PATH: REASON" in `why`. A folder opens like a file and fails here, with EISDIR.
    bool readUpTo(std::string& into, uint64_t limit, std::string& why);
    const std::string& path() const { return path_; }

private:
    std::string what_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// Reads the script at `path` into `text`; false with the reason in `why`.
bool readScript(const std::string& path, std::string& text, std::string& why);

// Reads the whole file at `path` into `bytes`, refused past InputFileLimit; false with the
// reason in `why`.
bool readInputFile(const std::string& path, std::string& bytes, std::string& why);

// Reads each file of `paths` (readInputFile) as a file for the program's working folder,
// under its own name; false with the reason of the first that cannot be read.
bool readGivenFiles(const std::vector<std::string>& paths, std::vector<GivenFile>& files, std::string& why);

} // namespace torussim
