/*
 * Turns the texture options into the list of files given to the viewer program. Options are parsed
 * one at a time into a ViewerChoice, which can be checked for conflicts only once they are all in.
 * The list then ends up empty or holds one texture.bmp, from the user's path or built in.
 */
#include "session/viewer/viewer_choice.h"

#include "session/viewer/bmp_file.h"
#include "session/viewer/default_texture.h"
#include "session/viewer/texture_file.h"
#include "viewer/control/main_program.h"

namespace torussim {

ProgramOption parseViewerOption(int argc, char** argv, int& i, ViewerChoice& c, std::string& error)
{
    const std::string a = argv[i];
    if (a == "--texture")
        return optionValue(argc, argv, i, c.texturePath, error) ? ProgramOption::Taken : ProgramOption::Failed;
    if (a == "--no-texture") {
        c.noTexture = true;
        return ProgramOption::Taken;
    }
    return ProgramOption::NotOurs;
}

bool checkViewerChoice(const ViewerChoice& c, std::string& error)
{
    // Tested on the finished choice, so the order of the two options does not matter.
    if (c.noTexture && !c.texturePath.empty()) {
        error = "--texture and --no-texture exclude each other";
        return false;
    }
    return true;
}

Program viewerProgram() { return Program{"torus-viewer", viewer::progrm, {}}; }

bool viewerFiles(const ViewerChoice& c, std::vector<GivenFile>& files, std::string& why)
{
    files.clear();
    if (c.noTexture)
        return true;
    GivenFile texture{"texture.bmp", ""};
    if (!c.texturePath.empty()) {
        // On failure the list stays empty and the reason is the one readTexture gave.
        if (!readTexture(c.texturePath, texture.bytes, why))
            return false;
    } else {
        const std::vector<uint8_t> bmp = texture::encodeBmp(texture::makeDefaultTexture());
        texture.bytes.assign(bmp.begin(), bmp.end());
    }
    files.push_back(std::move(texture));
    return true;
}

} // namespace torussim
