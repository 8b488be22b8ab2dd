// The folder a program runs in: made under the folder for temporary files, holding the files
// the program is given, and removed with everything in it when the run ends, and as well on
// every other way out that runs code (a signal whose default action ends the process, which
// then dies by it; exit() from a library).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace torussim {

// A file the program finds in its working folder: its name there and its bytes.
struct GivenFile {
    std::string name;
    std::string bytes;
};

class WorkFolder {
public:
    // The folder's name starts with `prefix` ("torus-sim-" and six random characters).
    explicit WorkFolder(std::string prefix = "torus-sim") : prefix_(std::move(prefix)) {}
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    // Makes the folder; false with the reason in `why` (for example a TMPDIR that names no
    // folder).
    bool make(std::string& why);
    // Writes `file` into the folder; false with the reason in `why`.
    bool put(const GivenFile& file, std::string& why);
    // Makes the folder with `files` in it.
    bool makeWith(const std::vector<GivenFile>& files, std::string& why);

    const std::filesystem::path& path() const { return path_; }

private:
    std::string prefix_;
    std::filesystem::path path_;
    int entry_ = -1;   // in the exit cleanup
};

} // namespace torussim
