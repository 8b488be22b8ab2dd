/*
 * Creates a uniquely named folder, puts a texture file in it if asked, and deletes both with the
 * object. The state shared by the steps is path_: it stays empty until mkdtemp succeeds, and the
 * destructor does nothing while it is empty. Folder and texture are also registered with the exit
 * cleanup, and those entries are dropped only after the removal.
 */
#include "apps/torus-sim/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "apps/make-texture/bmp_file.h"
#include "apps/output-files/exit_cleanup.h"
#include "apps/make-texture/default_texture.h"

namespace torussim {

namespace fs = std::filesystem;

bool WorkFolder::make(std::string& why)
{
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        const char* named = std::getenv("TMPDIR");
        why = "no folder for temporary files";
        if (named)
            why += std::string(" (TMPDIR is ") + named + ")";
        why += ": " + ec.message();
        return false;
    }
    std::string pattern = (tmp / "torus-sim-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a working folder in " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    // Set before the registrations, so that the destructor still removes the folder if one of them
    // fails.
    path_ = pattern;
    // The folder holds only the texture: the program writes no files.
    folderEntry_ = outfiles::remember(path_.string(), outfiles::Leftover::Folder);
    textureEntry_ = outfiles::remember(texture().string(), outfiles::Leftover::File);
    if (folderEntry_ < 0 || textureEntry_ < 0) {
        why = "the folder for temporary files has too long a name: " + tmp.string();
        return false;
    }
    return true;
}

WorkFolder::~WorkFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    outfiles::forget(textureEntry_);
    outfiles::forget(folderEntry_);
}

bool WorkFolder::makeWithTexture(bool given, const std::string& texture, bool none, std::string& why)
{
    if (!make(why))
        return false;
    if (given) {
        std::ofstream f(this->texture(), std::ios::binary);
        f << texture;
        // Closed before the check, because buffered bytes may fail to reach the disk only now; a
        // failed open shows here too.
        f.close();
        if (f.fail()) {
            why = "cannot write the texture into the working folder " + path_.string();
            return false;
        }
        return true;
    }
    return none || texture::writeBmp(this->texture().string(), texture::makeDefaultTexture(), why);
}

} // namespace torussim
