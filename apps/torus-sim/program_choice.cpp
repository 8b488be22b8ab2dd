/*
 * Picks the program's texture and framebuffer options out of a command line, one argument per
 * call, and words the messages for values it cannot take.
 */
#include "apps/torus-sim/program_choice.h"

#include <vector>

namespace torussim {

std::string framebufferKindNames(const char* separator, const char* last, bool withCard)
{
    std::vector<const char*> names;
    for (const rt::FramebufferKindRow& row : rt::framebufferKinds())
        if (withCard || !row.monitor)
            names.push_back(row.name);
    std::string joined;
    // The first name gets nothing before it, the last gets `last`, the others `separator`: a, b, c
    // with ", " and " or " gives "a, b or c", and two names give "a or b".
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == names.size() ? last : separator) + std::string(names[i]);
    return joined;
}

bool optionValue(int argc, char** argv, int& i, std::string& into, std::string& error)
{
    // On failure i stays at the option; otherwise the next word is the value, even if it starts
    // with dashes.
    if (i + 1 >= argc) {
        error = std::string(argv[i]) + " needs a value";
        return false;
    }
    into = argv[++i];
    return true;
}

ProgramOption parseProgramOption(int argc, char** argv, int& i, ProgramChoice& c, std::string& error)
{
    const std::string a = argv[i];
    std::string v;
    if (a == "--texture")
        return optionValue(argc, argv, i, c.texturePath, error) ? ProgramOption::Taken : ProgramOption::Failed;
    if (a == "--no-texture") {
        c.noTexture = true;
        return ProgramOption::Taken;
    }
    if (a != "--fb")
        return ProgramOption::NotOurs;
    if (!optionValue(argc, argv, i, v, error))
        return ProgramOption::Failed;
    const rt::FramebufferKindRow* row = rt::findFramebufferKind(v);
    if (!row) {
        error = "--fb takes " + framebufferKindNames(", ", " or ");
        return ProgramOption::Failed;
    }
    // Set only once the name is found, so a failed --fb leaves the earlier choice.
    c.device = row->kind;
    return ProgramOption::Taken;
}

bool checkProgramChoice(const ProgramChoice& c, std::string& error)
{
    if (c.noTexture && !c.texturePath.empty()) {
        error = "--texture and --no-texture exclude each other";
        return false;
    }
    return true;
}

} // namespace torussim
