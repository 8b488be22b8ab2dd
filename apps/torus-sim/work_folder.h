// The folder the program runs in: made under the folder for temporary files, removed when
// the run ends, and removed as well on every other way out that runs code (a signal whose
// default action ends the process, which then dies by it; exit() from a library).
#pragma once

#include <filesystem>
#include <string>

namespace torussim {

class WorkFolder {
public:
    WorkFolder() = default;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    // Makes the folder; false with the reason in `why` (for example a TMPDIR that names no
    // folder).
    bool make(std::string& why);
    // Makes the folder with the program's texture.bmp in it: the bytes of `texture` when
    // `given`, else the built-in texture unless `none`. False with the reason in `why`.
    bool makeWithTexture(bool given, const std::string& texture, bool none, std::string& why);

    const std::filesystem::path& path() const { return path_; }
    // The texture file the program reads, in the folder.
    std::filesystem::path texture() const { return path_ / "texture.bmp"; }

private:
    std::filesystem::path path_;
    int folderEntry_ = -1, textureEntry_ = -1;   // in the exit cleanup
};

} // namespace torussim
