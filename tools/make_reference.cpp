// make-reference: writes the reference of the run-time's operations (docs/reference.md) from
// the operation catalogue and the public headers, so that the two cannot drift apart: each
// operation's declaration is taken from the header that declares it, its behaviour from its
// catalogue row. It refuses an operation of the catalogue that no public header declares, a
// public operation the catalogue lacks, and a row without its texts.
//
//   make-reference --include DIR [--out FILE | --check FILE | --examples FILE]
//     DIR is the folder that holds vtgfx/ (the tree's include/). Without an option the
//     reference goes to standard output; --check compares it with FILE (status 1 and the first
//     line that differs when they do not match); --examples writes the reference's examples as
//     a C++ file, which the build compiles against the public headers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/top/catalogue.h"
#include "runtime/video/framebuffer.h"

namespace {

namespace fs = std::filesystem;

struct Header {
    std::string name;                 // "vtgfx/devices.h"
    std::string about;                // its leading comment, as text
    std::vector<std::string> lines;
};

struct Declaration {
    const Header* header;
    std::string text;                 // the declaration, without its trailing comment
};

// The mode table of operation 45, from the run-time's own.
void modeTable(std::ostream& o)
{
    o << "### The mode table\n\n"
         "Operation 45's numbers, their geometry and depth code (0: 128 colours with exclusive-or, 8: 256 "
         "colours from the palette, 16: 16-bit pixels, 24 and 32: 0xRRGGBB). Mode 3 is the console's own "
         "mode, whatever its row says; any number not in the table gives the last row's mode.\n\n"
         "| mode | width x height | depth code |\n|---|---|---|\n";
    for (const rt::ModeRow* row = rt::svtbl;; ++row) {
        char mode[16];
        std::snprintf(mode, sizeof mode, row->mode < 0 ? "any other" : "0x%02X", static_cast<unsigned>(row->mode));
        o << "| " << mode << " | " << row->width << " x " << row->height << " | " << row->depth << " |\n";
        if (row->mode == -1)
            break;
    }
    o << "\n";
}

// The sections of the operations, in the order the reference gives them; a section may end
// with a table of its own.
struct Section {
    const char* header;
    const char* title;
    void (*table)(std::ostream&) = nullptr;
};
const Section sections[] = {
    {"vtgfx/program.h", "Start-up and restart"},
    {"vtgfx/errors.h", "Errors and traps"},
    {"vtgfx/memory.h", "Program memory"},
    {"vtgfx/integers.h", "Integers, random numbers and time"},
    {"vtgfx/devices.h", "Devices"},
    {"vtgfx/console.h", "Console"},
    {"vtgfx/keyboard.h", "Keyboard"},
    {"vtgfx/files.h", "Files"},
    {"vtgfx/number_text.h", "Number text"},
    {"vtgfx/reals.h", "Real numbers"},
    {"vtgfx/sound.h", "Sound"},
    {"vtgfx/modes.h", "Video modes", modeTable},
    {"vtgfx/screen.h", "The screen"},
    {"vtgfx/palette.h", "Palette"},
    {"vtgfx/drawing.h", "Drawing"},
    {"vtgfx/graphics_text.h", "Text on the graphics screen"},
    {"vtgfx/mouse.h", "Mouse"},
};

// The public names beside the operations that the reference shows as their headers state
// them: a header and a name in it (empty: the header's whole namespace).
struct Excerpt {
    const char* header;
    const char* name;
};

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "make-reference: %s\n", why.c_str());
    std::exit(1);
}

std::string trim(std::string s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    s.erase(0, first);
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

bool isComment(const std::string& line) { return trim(line).rfind("//", 0) == 0; }

std::vector<Header> readHeaders(const fs::path& include)
{
    std::vector<fs::path> files;
    const fs::path folder = include / "vtgfx";
    if (!fs::is_directory(folder))
        fail("no public headers in " + folder.string());
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".h")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Header> headers;
    for (const fs::path& f : files) {
        Header h;
        h.name = "vtgfx/" + f.filename().string();
        std::ifstream in(f);
        for (std::string line; std::getline(in, line);)
            h.lines.push_back(line);
        for (const std::string& line : h.lines) {
            if (!isComment(line))
                break;
            std::string text = trim(trim(line).substr(2));
            h.about += (h.about.empty() ? "" : " ") + text;
        }
        headers.push_back(std::move(h));
    }
    return headers;
}

// From line i on, up to the ';' that ends the statement; a trailing comment is dropped.
std::string statementAt(const Header& h, size_t i)
{
    std::string text;
    for (; i < h.lines.size(); ++i) {
        std::string line = h.lines[i];
        if (auto c = line.find("//"); c != std::string::npos)
            line.erase(c);
        text += (text.empty() ? "" : " ") + trim(line);
        if (line.find(';') != std::string::npos)
            break;
    }
    return text;
}

// Every operation a public header declares, by number.
std::map<int32_t, Declaration> declarations(const std::vector<Header>& headers)
{
    static const std::regex entry(R"((^|[^A-Za-z0-9_])intr([0-9]+)\()");
    std::map<int32_t, Declaration> found;
    for (const Header& h : headers) {
        for (size_t i = 0; i < h.lines.size(); ++i) {
            if (isComment(h.lines[i]))
                continue;
            std::smatch m;
            if (!std::regex_search(h.lines[i], m, entry))
                continue;
            const int32_t n = std::stoi(m[2]);
            if (found.count(n))
                fail("operation " + std::to_string(n) + " is declared twice: in " + found[n].header->name +
                     " and in " + h.name);
            found[n] = Declaration{&h, statementAt(h, i)};
        }
    }
    return found;
}

const Header& headerNamed(const std::vector<Header>& headers, const std::string& name)
{
    for (const Header& h : headers)
        if (h.name == name)
            return h;
    fail("no public header " + name);
}

// The lines of `name` in the header with the comment above it: a struct or class to its
// closing brace, anything else to its ';'. An empty name gives the namespace's whole body.
std::string excerpt(const Header& h, const std::string& name)
{
    std::vector<std::string> out;
    if (name.empty()) {
        bool inside = false;
        for (const std::string& line : h.lines) {
            if (line.rfind("namespace rt {", 0) == 0) {
                inside = true;
                continue;
            }
            if (line.rfind("} // namespace rt", 0) == 0)
                break;
            if (inside)
                out.push_back(line);
        }
    } else {
        const std::regex start("(^|[^A-Za-z0-9_])(class |struct )?" + name + "([^A-Za-z0-9_]|$)");
        size_t i = 0;
        while (i < h.lines.size() && (isComment(h.lines[i]) || !std::regex_search(h.lines[i], start) ||
                                      h.lines[i].rfind("#", 0) == 0))
            ++i;
        if (i == h.lines.size())
            fail(h.name + " does not declare " + name);
        size_t first = i;
        while (first > 0 && isComment(h.lines[first - 1]))
            --first;
        const bool record = h.lines[i].find("class ") != std::string::npos || h.lines[i].find("struct ") != std::string::npos;
        size_t last = i;
        if (record) {
            while (last < h.lines.size() && h.lines[last].rfind("};", 0) != 0)
                ++last;
        } else {
            while (last < h.lines.size() && h.lines[last].find(';') == std::string::npos &&
                   h.lines[last].find('}') == std::string::npos)
                ++last;
        }
        for (size_t k = first; k <= last && k < h.lines.size(); ++k)
            out.push_back(h.lines[k]);
    }
    while (!out.empty() && trim(out.front()).empty())
        out.erase(out.begin());
    while (!out.empty() && trim(out.back()).empty())
        out.pop_back();
    std::string text;
    for (const std::string& line : out)
        text += line + "\n";
    return text;
}

std::string errorList(uint32_t bits)
{
    std::string s;
    for (int32_t n = 1; n <= 15; ++n)
        if (bits & rt::raises(n))
            s += (s.empty() ? "" : ", ") + std::to_string(n) + " `" + trim(rt::errmsg[n - 1] + 1) + "`";
    return s;
}

std::string anchor(int32_t n) { return "op" + std::to_string(n); }

// Every operation of the catalogue declared in a public header, and every public operation
// in the catalogue, each row with its texts.
void checkRows(const std::map<int32_t, Declaration>& declared)
{
    for (const rt::Operation& op : rt::operations()) {
        const std::string name = op.entry;
        if (!declared.count(op.number))
            fail(name + " is in the catalogue but no public header declares it");
        if (!*op.role || (!*op.result && !*op.rules))
            fail(name + ": its row says neither what it returns nor how it behaves");
        if ((op.errors != 0) != (*op.fallback != 0))
            fail(name + ": a row states its fallback exactly when it raises an error");
    }
    for (const auto& [n, d] : declared)
        if (!rt::findOperation(n))
            fail(d.header->name + " declares intr" + std::to_string(n) + ", which the catalogue lacks");
}

std::string reference(const std::vector<Header>& headers)
{
    const auto declared = declarations(headers);
    checkRows(declared);
    std::ostringstream o;
    auto codeBlock = [&o](const std::string& code) { o << "```cpp\n" << code << (code.back() == '\n' ? "" : "\n") << "```\n\n"; };
    auto show = [&](const char* header, const char* name) { codeBlock(excerpt(headerNamed(headers, header), name)); };

    o << "# The vtgfx run-time: reference of its operations\n\n"
         "<!-- Written by make-reference (tools/make_reference.cpp) from the operation catalogue "
         "(runtime/top/catalogue.cpp) and the public headers (include/vtgfx/). Do not edit it: after a "
         "change there, `cmake --build build/native --target reference` writes it anew, and the test "
         "Reference.IsCurrent fails until it is. -->\n\n"
         "vtgfx is the graphics run-time for the Linux virtual terminal: a program gets video modes with "
         "two pages, a palette, drawing, fonts, raw keys, the mouse, files and number text from it as "
         "numbered operations, on the framebuffer console of a Raspberry Pi (or any Linux console), and "
         "the console back on every way out. Everything a program uses is in `#include <vtgfx/vtgfx.h>`, "
         "in the namespace `rt`.\n\n";

    o << "## A program on the run-time\n\n"
         "A program defines its main program, `progrm`, and links `vtgfx::console` (CMake: "
         "`find_package(vtgfx)`) or the pkg-config module `vtgfx`, which bring the run-time's own `main`. "
         "That `main` puts the terminal into a raw mode, takes over the framebuffer, opens the mouse and "
         "the keyboard event device, writes the command-line words into device 8 and calls `progrm`; "
         "where the machine has no framebuffer it can open, it ends at once instead, before the terminal "
         "is touched, naming the device and the reason, with status 17 (`rt::NoScreenStatus`); "
         "when `progrm` returns or is aborted, the run-time waits for one key if the "
         "program's last picture is still on the screen, puts the console's own mode back, reports a "
         "pending run-time error and restores the terminal, also when a signal ends the process.\n\n";
    show("vtgfx/program.h", "progrm");
    o << "A program that needs a `main` of its own (to answer `--version` before the console is "
         "taken, say) links `vtgfx::runtime` and calls `consolemain` (or `rtmain`, which runs the "
         "program whether or not there is a framebuffer):\n\n";
    show("vtgfx/program.h", "rtmain");
    show("vtgfx/program.h", "consolemain");
    o << "Conventions shared by the operations:\n\n"
         "- Integers, characters, device numbers, flags and colours are 32-bit; a character is the low "
         "byte. Reals are doubles. Truth values are -1 (true) and 0 (false).\n"
         "- Texts are addresses of bytes: zero-ended (operations 255, 71, 29, 103; `rt::bytes(\"...\")` "
         "turns a string literal into one) or ended by a byte with bit 7 set, which is their last "
         "character (operations 12, 29, 103).\n"
         "- The records that operations 86, 87, 95 and 97 return are the run-time's own: read them right "
         "after the call; the next call of the same operation changes them in place.\n"
         "- The program heap is used like a stack: a procedure that reserves memory on it (operations 3 "
         "and 46, `mkarray`) holds a `rt::HeapFrame`, which puts the heap top back when the procedure "
         "returns or is left by an abort or a restart.\n"
         "- An address argument must point at as much memory as the operation reads or writes there "
         "(an image of width x height pixels, a font of 256 glyphs, `count` bytes); every other "
         "argument may take any value: the operation then does what its entry says, raises its error, "
         "or does nothing.\n\n";

    o << "## Run-time errors\n\n";
    o << headerNamed(headers, "vtgfx/errors.h").about << "\n\n";
    // The numbers that errors.h names.
    std::map<int32_t, std::string> named;
    static const std::regex constant(R"(constexpr int32_t (Err[A-Za-z]+) = ([0-9]+);)");
    for (const std::string& line : headerNamed(headers, "vtgfx/errors.h").lines)
        if (std::smatch m; std::regex_search(line, m, constant))
            named[std::stoi(m[2])] = "`rt::" + m[1].str() + "`";
    o << "| n | name | the console shows | raised by |\n|---|---|---|---|\n";
    for (int32_t n = 1; n <= 15; ++n) {
        std::string by;
        for (const rt::Operation& op : rt::operations())
            if (op.errors & rt::raises(n))
                by += (by.empty() ? "" : ", ") + std::string("[") + std::to_string(op.number) + "](#" +
                      anchor(op.number) + ")";
        if (n == rt::ErrDivZero)
            by += (by.empty() ? "" : ", ") + std::string("`sdiv`, `sdivx`, `udiv`");
        if (n == rt::ErrOutOfMemory)
            by += (by.empty() ? "" : ", ") + std::string("`mkarray`");
        o << "| " << n << " | " << named[n] << " | `RUN-TIME ERROR " << n << rt::errmsg[n - 1] << "` | "
          << (by.empty() ? "none" : by) << " |\n";
    }
    o << "\n";
    show("vtgfx/errors.h", "AbortStatus");

    o << "## Records and helpers\n\n"
         "The records that operations hand out; their field order is part of the interface.\n\n";
    show("vtgfx/records.h", "");
    o << "The integer division of the run-time, which programs use in place of `/` and `%` for the "
         "run-time's rules on division by zero:\n\n";
    for (const char* name : {"SignedDivision", "UnsignedDivision", "sdiv", "udiv", "sdivx"})
        show("vtgfx/integers.h", name);
    o << "Arrays on the program heap, and the frame that releases them:\n\n";
    show("vtgfx/memory.h", "HeapFrame");
    show("vtgfx/memory.h", "mkarray");
    o << "32-bit arithmetic that wraps as the run-time's numbers do (`<vtgfx/int32.h>`):\n\n";
    show("vtgfx/int32.h", "");
    o << "End of input and texts from string literals (`<vtgfx/devices.h>`):\n\n";
    show("vtgfx/devices.h", "EOF_CHAR");
    show("vtgfx/devices.h", "bytes");

    o << "## Operations by number\n\n"
         "Numbers 28, 30, 31, 34 to 38, 67, 68 and 105 to 254 have no operation.\n\n"
         "| n | entry | what it does | header |\n|---|---|---|---|\n";
    for (const rt::Operation& op : rt::operations())
        o << "| [" << op.number << "](#" << anchor(op.number) << ") | `" << op.entry << "` | " << op.role << " | `<"
          << declared.at(op.number).header->name << ">` |\n";
    o << "\n";

    for (const Section& s : sections) {
        const Header& h = headerNamed(headers, s.header);
        o << "## " << s.title << " (`<" << s.header << ">`)\n\n" << h.about << "\n\n";
        for (const rt::Operation& op : rt::operations()) {
            const Declaration& d = declared.at(op.number);
            if (d.header != &h)
                continue;
            o << "<a id=\"" << anchor(op.number) << "\"></a>\n### " << op.number << " `" << op.entry << "`: "
              << op.role << "\n\n";
            codeBlock(d.text);
            o << "- **Result:** " << (*op.result ? op.result : "none.") << "\n";
            o << "- **Errors:** " << (op.errors ? errorList(op.errors) : std::string("none.")) << "\n";
            if (op.errors)
                o << "- **With the trap clear:** " << op.fallback << "\n";
            o << "\n";
            if (*op.rules)
                o << op.rules << "\n\n";
            if (*op.example)
                codeBlock(op.example);
        }
        if (s.table)
            s.table(o);
    }
    for (const auto& [n, d] : declared) {
        bool placed = false;
        for (const Section& s : sections)
            placed = placed || d.header->name == s.header;
        if (!placed)
            fail(d.header->name + " declares operations but has no section in the reference");
    }
    return o.str();
}

// The examples as functions of one C++ file, so that the build shows one that no longer fits
// the public headers.
std::string examples()
{
    std::ostringstream o;
    o << "// Written by make-reference: the examples of docs/reference.md, compiled against the public\n"
         "// headers and never run.\n#include <vtgfx/vtgfx.h>\n\nnamespace {\n";
    for (const rt::Operation& op : rt::operations()) {
        if (!*op.example)
            continue;
        o << "\n[[maybe_unused]] int32_t example" << op.number << "()\n{\n";
        std::istringstream lines(op.example);
        for (std::string line; std::getline(lines, line);)
            o << "    " << line << "\n";
        o << "    return 0;\n}\n";
    }
    o << "\n} // namespace\n";
    return o.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out)
        fail("cannot write " + path);
}

int check(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream have;
    have << in.rdbuf();
    if (in && have.str() == text)
        return 0;
    std::istringstream a(have.str()), b(text);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
        if (ea && eb)
            break;
        if (ea || eb || la != lb) {
            std::fprintf(stderr,
                         "%s is not the reference of the catalogue and the headers; line %d reads\n  %s\n"
                         "where it should read\n  %s\n"
                         "cmake --build <build folder> --target reference writes it anew.\n",
                         path.c_str(), line, ea ? "(the end)" : la.c_str(), eb ? "(the end)" : lb.c_str());
            break;
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string include, out, checked, exampleFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            fail("option " + a + " wants a value");
        if (a == "--include")
            include = argv[++i];
        else if (a == "--out")
            out = argv[++i];
        else if (a == "--check")
            checked = argv[++i];
        else if (a == "--examples")
            exampleFile = argv[++i];
        else
            fail("unknown option " + a);
    }
    if (include.empty())
        fail("usage: make-reference --include DIR [--out FILE | --check FILE | --examples FILE]");
    const std::vector<Header> headers = readHeaders(include);
    const std::string text = reference(headers);
    if (!exampleFile.empty()) {
        writeFile(exampleFile, examples());
        return 0;
    }
    if (!checked.empty())
        return check(checked, text);
    if (!out.empty()) {
        writeFile(out, text);
        return 0;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
