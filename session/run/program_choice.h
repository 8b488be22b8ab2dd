// What the runners' command lines share: the simulated machine's framebuffer, the files given
// to the program, the program's own words, and the parsing of an option's value.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/os/sim/standard_machine.h"

namespace torussim {

enum class ProgramOption { NotOurs, Taken, Failed };

// What the command line asks for beside its options.
enum class Asked { Run, Help, Version };
// Walks the command line: each argument goes to `take` first, which takes it (with its value,
// moving i past it), leaves it, or fails with the message in `error`; --version, --help and
// -h end the walk; any other argument is unknown. False with the message.
bool walkOptions(int argc, char** argv, const std::function<ProgramOption(int& i)>& take, Asked& asked,
                 std::string& error);

// The runners' mains: sets a write to a pipe whose reader has gone to fail (the runner
// reports it) instead of ending the process, and ends whatever `body` throws (a folder
// removed under a running program) with its cause, as NAME: CAUSE and status 2.
int runnerMain(const std::string& name, const std::function<int()>& body);
// The report is what a caller reads: where it did not reach standard output (a full disk,
// /dev/full, a closed pipe) the run fails, with NAME: cannot write the report to standard
// output, and status 2; otherwise `status`.
int reported(const std::string& name, int status);
// The program's name as its runner goes by it: argv[0] without its folder, or `otherwise`.
std::string runnerName(int argc, char** argv, const char* otherwise);

// The value of the option at argv[i], moving i to it; false with the message.
bool optionValue(int argc, char** argv, int& i, std::string& into, std::string& error);

// The whole number that is the value of the option at argv[i], from `lo` to `hi`, moving i to
// it; false with `wrong` (or the missing value's message) in `error`.
bool numberValue(int argc, char** argv, int& i, long long lo, long long hi, const char* wrong, long long& into,
                 std::string& error);

// Takes argv[i] and its value when it is --fb; Failed with a one-line message in `error`.
ProgramOption parseFramebufferOption(int argc, char** argv, int& i, rt::FramebufferKind& device, std::string& error);

// What a program of one's own is given: files copied into its working folder (--file FILE,
// under the file's own name) and the words after "--", its command line.
struct ProgramGiven {
    std::vector<std::string> files;
    std::vector<std::string> words;
};
// Takes argv[i] when it is --file (with its value) or "--" (with every word after it).
ProgramOption parseGivenOption(int argc, char** argv, int& i, ProgramGiven& given, std::string& error);
// The usage lines of those options.
extern const char* const GivenUsage;

// The names of the standard machine's framebuffer kinds, in the table's order, joined by
// `separator` and `last` before the last ("legacy, drm16 or drm32"); with `withCard` false,
// only the kinds without a DRM card.
std::string framebufferKindNames(const char* separator, const char* last, bool withCard = true);

// "kms, kms-no640": the kinds with a DRM card, which the window does not show.
std::string framebufferKindsWithCard();

} // namespace torussim
