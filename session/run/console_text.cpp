/*
 * Makes console bytes readable in a single pass and lays out help text by counting columns;
 * scriptHelp puts the script table through wrapped, with the descriptions starting at column 28.
 */
#include "session/run/console_text.h"

#include <sstream>

#include "session/run/script.h"

namespace torussim {

std::string readableConsole(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1B) {
            // CSI: ESC [ parameters, then one final byte 0x40..0x7E. Other escapes: two bytes.
            if (i + 1 < raw.size() && raw[i + 1] == '[') {
                // The index stops on the final byte and the loop's own step passes it: for ESC [ 2
                // J it rests on J. A sequence cut short by the end of the text is dropped.
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E))
                    ++i;
            } else {
                ++i;
            }
        } else if (c == '\r') {
            continue;   // line ends are the line feeds (the terminal sends CR CR LF for CR LF)
        } else if (c == '\n' || c == '\t' || c >= 0x20) {
            out += static_cast<char>(c);
        } else if (c != 0x07 && c != 0x0C) {
            // Adding 0x40 gives the letter: 0x03 becomes ^C.
            out += '^';
            out += static_cast<char>(c + 0x40);
        }
    }
    return out;
}

std::string wrapped(const std::string& first, const std::string& text, size_t column)
{
    std::string out = first + std::string(column > first.size() ? column - first.size() : 1, ' ');
    size_t width = out.size();
    std::istringstream words(text);
    bool lineEmpty = true;
    for (std::string w; words >> w;) {
        // The 1 is the space before the word: at width 70 a 9-letter word ends exactly at 80 and
        // stays, a 10-letter one moves down. A line's first word stays whatever its length.
        if (!lineEmpty && width + 1 + w.size() > 80) {
            out += "\n" + std::string(column, ' ');
            width = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++width;
        }
        out += w;
        width += w.size();
        lineEmpty = false;
    }
    return out + "\n";
}

std::string scriptHelp()
{
    std::string help;
    for (const ScriptLine& line : scriptLines())
        help += wrapped(std::string("    ") + line.form, line.does, 28);
    return help;
}

} // namespace torussim
