/*
 * Parses the command line by handing each argument to a caller's function, which can chain the
 * parse functions here. They share one convention: i is left on the last argument used, so that
 * the walk's own step reaches the next, and a failure puts its message in `error`. runnerMain and
 * reported turn what goes wrong later into a message on standard error and status 2.
 */
#include "session/run/program_choice.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "session/files/exit_cleanup.h"

namespace torussim {

const char* const GivenUsage =
    "  --file FILE puts a copy of FILE into the program's working folder, under its own\n"
    "  name (the program starts in that folder); -- ends the options: the words after it\n"
    "  are the program's command line (device 8).\n";

std::string framebufferKindNames(const char* separator, const char* last, bool withCard)
{
    std::vector<const char*> names;
    for (const rt::FramebufferKindRow& row : rt::framebufferKinds())
        if (withCard || !row.monitor)
            names.push_back(row.name);
    std::string joined;
    // The test for the final name comes after the one for the first, so a single name gets no
    // joiner and two names get only `last`: "a or b".
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == names.size() ? last : separator) + std::string(names[i]);
    return joined;
}

std::string framebufferKindsWithCard()
{
    std::string names;
    for (const rt::FramebufferKindRow& row : rt::framebufferKinds())
        if (row.monitor)
            names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

bool walkOptions(int argc, char** argv, const std::function<ProgramOption(int& i)>& take, Asked& asked,
                 std::string& error)
{
    asked = Asked::Run;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The caller's function goes first, so it may claim even --help. The argument was copied
        // above because take may move i, and the messages below need the original word.
        const ProgramOption taken = take(i);
        if (taken == ProgramOption::Failed)
            return false;
        if (taken == ProgramOption::Taken)
            continue;
        if (a == "--version") {
            // Ends the walk at once: arguments after this one are not checked, while a bad one
            // before it has already failed.
            asked = Asked::Version;
            return true;
        }
        if (a == "--help" || a == "-h") {
            asked = Asked::Help;
            return true;
        }
        error = "unknown argument " + a;
        return false;
    }
    return true;
}

int runnerMain(const std::string& name, const std::function<int()>& body)
{
    outfiles::failWritesToClosedPipes();
    try {
        return body();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 2;
    }
}

int reported(const std::string& name, int status)
{
    // Output may still sit in the buffer, so it is flushed before the stream is tested; otherwise
    // a full disk would show only after the status was chosen.
    std::cout.flush();
    if (std::cout)
        return status;
    std::cerr << name << ": cannot write the report to standard output\n";
    return 2;
}

std::string runnerName(int argc, char** argv, const char* otherwise)
{
    // A missing argv[0], or one ending in a slash, gives an empty name and so the fallback.
    const std::string name = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "";
    return name.empty() ? otherwise : name;
}

bool optionValue(int argc, char** argv, int& i, std::string& into, std::string& error)
{
    if (i + 1 >= argc) {
        error = std::string(argv[i]) + " needs a value";
        return false;
    }
    // The next word is taken as it stands, even when it looks like an option.
    into = argv[++i];
    return true;
}

bool numberValue(int argc, char** argv, int& i, long long lo, long long hi, const char* wrong, long long& into,
                 std::string& error)
{
    std::string v;
    if (!optionValue(argc, argv, i, v, error))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // Empty text needs its own test, because strtoll then stops at the terminating null as it does
    // after a good number. "12x" fails on the x, and a number too large for long long sets errno,
    // which is cleared beforehand because strtoll does not reset it. `into` changes only on
    // success.
    if (v.empty() || *end != '\0' || errno != 0 || n < lo || n > hi) {
        error = wrong;
        return false;
    }
    into = n;
    return true;
}

ProgramOption parseFramebufferOption(int argc, char** argv, int& i, rt::FramebufferKind& device, std::string& error)
{
    if (std::string(argv[i]) != "--fb")
        return ProgramOption::NotOurs;
    std::string v;
    if (!optionValue(argc, argv, i, v, error))
        return ProgramOption::Failed;
    const rt::FramebufferKindRow* row = rt::findFramebufferKind(v);
    if (!row) {
        error = "--fb takes " + framebufferKindNames(", ", " or ");
        return ProgramOption::Failed;
    }
    device = row->kind;
    return ProgramOption::Taken;
}

ProgramOption parseGivenOption(int argc, char** argv, int& i, ProgramGiven& given, std::string& error)
{
    const std::string a = argv[i];
    if (a == "--") {
        given.words.assign(argv + i + 1, argv + argc);
        // Puts i at the end, so that the words after -- are not walked as options.
        i = argc;
        return ProgramOption::Taken;
    }
    if (a != "--file")
        return ProgramOption::NotOurs;
    std::string path;
    if (!optionValue(argc, argv, i, path, error))
        return ProgramOption::Failed;
    // The copy keeps the file's own name; a path that names no file ("", "dir/") has none.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") {
        error = "--file takes a file, not " + (path.empty() ? std::string("an empty name") : path);
        return ProgramOption::Failed;
    }
    // Names are compared without their folders, because the copies share one folder: a/data and
    // b/data would collide there.
    for (const std::string& f : given.files)
        if (std::filesystem::path(f).filename() == name) {
            error = "--file " + path + ": the program is given a file named " + name + " already";
            return ProgramOption::Failed;
        }
    given.files.push_back(path);
    return ProgramOption::Taken;
}

} // namespace torussim
