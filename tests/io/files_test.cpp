/*
 * Drives the file operations and device 3 against simulated system calls, checking both the
 * resulting bytes and the number of calls made. A test opens a name with intr29, hands the handle
 * to device 3's input or output side with intr24, and usually opens that side with openi3 or
 * openo3 before moving bytes with chin3 or chout3. The mode letter decides the path: capitals go
 * through a block of 1024 bytes, small letters make one system call per byte. close3 sends what
 * waits in the output block, while intr32 closes only the handle, so buffered output needs close3
 * first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/unwind.h"
#include "runtime/io/files.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// The pointer is valid only as long as the string. A temporary lasts until the end of the full
// expression, which is enough when the call is made within it.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.c_str()); }

// An application string: its last byte carries bit 7.
std::string highEnded(std::string s)
{
    // The string must not be empty, as back() has no last byte to mark then.
    s.back() = static_cast<char>(s.back() | 0x80);
    return s;
}

// An output that takes at most `room` bytes per write, as a full disk or a pipe may.
class ShortWriter : public SimDevice {
public:
    // With a room of 10, a waiting text of 25 bytes needs three writes, of 10, 10 and 5. A short
    // write returns its count and is no system error, so the caller has to compare the counts
    // itself.
    explicit ShortWriter(size_t room) : room_(room) {}
    ssize_t write(const void* buf, size_t count) override
    {
        size_t n = std::min(count, room_);
        got.append(static_cast<const char*>(buf), n);
        return static_cast<ssize_t>(n);
    }
    std::string got;

private:
    size_t room_;
};

class FilesTest : public SimMachine {
protected:
    std::string lastOpened()
    {
        // Searches the call log from its newest entry, so the path is the name as the system
        // received it, after trimming.
        for (auto it = sim().calls.rbegin(); it != sim().calls.rend(); ++it)
            if (it->kind == SimCallKind::Open)
                return it->path;
        return "";
    }
    // Opens `name` and makes it device 3's input side with `mode`, then opens device 3.
    void openInput(const std::string& name, int32_t mode)
    {
        int32_t fd = intr29(bytes(name), 0);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_GE(fd, 0);
        intr24(fd, mode);
        openi3();
    }
    int32_t openOutput(const std::string& name, int32_t mode)
    {
        // The handle is returned because close3 does not close it; the test must do so with
        // intr32. EXPECT is used since ASSERT cannot leave a function that returns a value.
        int32_t fd = intr29(bytes(name), 1);
        EXPECT_GE(fd, 0);
        intr24(fd, mode);
        openo3();
        return fd;
    }
};

TEST_F(FilesTest, NameRules)
{
    writeFile("texture.bmp", "BM");
    // Leading blanks are skipped. A comma, a blank, a control character or 0x7F ends the name and
    // is dropped, whereas a byte with bit 7 set ends it and is kept: 0xF0 gives 0x70, 'p'.
    const std::string names[] = {
        "texture.bmp",
        "   texture.bmp,x",
        highEnded("texture.bmp") + "junk",
        "texture.bmp trailing",
        "texture.bmp\x7f",
        "texture.bmp\x01",
        "texture.bm\xf0",   // a high-bit byte keeps its low 7 bits and ends the name
    };
    for (const std::string& name : names) {
        int32_t fd = intr29(bytes(name), 0);
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(lastOpened(), "texture.bmp") << name;
        intr32(fd);
    }
}

TEST_F(FilesTest, NamesOf256CharactersOrMoreAreRefused)
{
    // 255 characters is the longest name accepted. The file must exist, so that a longer name cut
    // down to 255 would open it and be noticed below.
    std::string longest(255, 'a');
    writeFile(longest, "x");
    int32_t fd = intr29(bytes(longest), 0);
    EXPECT_GE(fd, 0);
    intr32(fd);

    intr17(0);
    for (size_t len : {256u, 300u}) {
        size_t opens = sim().calls.count(SimCallKind::Open, std::string(255, 'a'));
        EXPECT_EQ(intr29(bytes(std::string(len, 'a')), 0), -1) << len;
        EXPECT_EQ(intr22(), ErrIo) << len;
        EXPECT_EQ(sim().calls.count(SimCallKind::Open, std::string(255, 'a')), opens) << "nothing was opened";
    }
    // Sets every trap again after intr17(0), so the same refusal now unwinds.
    dseg.traps = ~0u;
    EXPECT_THROW(intr29(bytes(std::string(300, 'b')), 0), AppUnwind);
}

TEST_F(FilesTest, OpenFailuresAndBadModes)
{
    writeFile("f", "x");
    intr17(0);
    EXPECT_EQ(intr29(bytes("missing"), 0), -1);
    EXPECT_EQ(intr22(), ErrIo);
    // The total covers every kind of call, so a bad mode must be refused before the system is
    // asked for anything.
    const uint64_t calls = sim().calls.total();
    EXPECT_EQ(intr29(bytes("f"), 2), -1);
    EXPECT_EQ(intr29(bytes("f"), -1), -1);
    EXPECT_EQ(intr22(), ErrIo);
    EXPECT_EQ(sim().calls.total(), calls) << "a bad mode opens nothing";
    intr32(99);
    EXPECT_EQ(intr22(), ErrIo) << "closing a handle that is not open";

    dseg.traps = ~0u;
    EXPECT_THROW(intr29(bytes("missing"), 0), AppUnwind);
}

TEST_F(FilesTest, CreateTruncatesWithPermissionsLessUmask)
{
    writeFile("out", "old contents");
    // The mask belongs to the whole process, so it is put back straight after the create. Under
    // 022, permissions of 0666 become 0644.
    mode_t old = umask(022);
    int32_t fd = intr29(bytes("out"), 1);
    umask(old);
    ASSERT_GE(fd, 0);
    intr32(fd);
    EXPECT_EQ(readFile("out"), "");
    struct stat st{};
    ASSERT_EQ(stat("out", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FilesTest, HandleAssignment)
{
    // Neither handle is open: the assignment only records the number and the letter, on the side
    // the letter names.
    intr24(7, 'I');
    intr24(8, 'o');
    EXPECT_EQ(dseg.infd, 7);
    EXPECT_EQ(dseg.inbufflg, 'I');
    EXPECT_EQ(dseg.outfd, 8);
    EXPECT_EQ(dseg.outbufflg, 'o');

    intr17(0);
    // An unknown letter must be refused before anything is stored, so both sides keep their
    // earlier values.
    intr24(9, 'x');
    EXPECT_EQ(intr22(), ErrIo);
    EXPECT_EQ(dseg.infd, 7);
    EXPECT_EQ(dseg.outfd, 8);
    EXPECT_EQ(dseg.inbufflg, 'I');
    EXPECT_EQ(dseg.outbufflg, 'o');
}

TEST_F(FilesTest, BufferedReadFetchesBlocksOf1024)
{
    std::string data(1025, '\0');
    // The pattern runs through all 256 byte values, including 0x1A at index 150 (150 * 7 = 1050 =
    // 4 * 256 + 26). A reader that took that byte for the end would stop short.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    writeFile("big", data);
    openInput("big", 'I');
    std::string got;
    for (size_t i = 0; i < data.size(); ++i)
        got += static_cast<char>(chin3());
    EXPECT_EQ(got, data);
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "big"), 2u);
    EXPECT_EQ(chin3(), 0x1A);
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "big"), 3u) << "the end is one more block read, of 0";
    EXPECT_EQ(dseg.charin, 0x1A);
}

TEST_F(FilesTest, ReadingPastTheEndTwiceIsAnError)
{
    writeFile("empty", "");
    writeFile("one", "q");
    for (int32_t mode : {'I', 'i'}) {
        openInput("empty", mode);
        // The first read at the end delivers 0x1A without an error; the next one raises it. With
        // the trap off, that read still returns 0x1A.
        EXPECT_EQ(chin3(), 0x1A);
        EXPECT_THROW(chin3(), AppUnwind);

        openInput("one", mode);   // a new file starts afresh
        EXPECT_EQ(chin3(), 'q');
        EXPECT_EQ(chin3(), 0x1A);
        intr17(0);
        EXPECT_EQ(chin3(), 0x1A);
        EXPECT_EQ(intr22(), ErrIo);
        // The next round expects an unwind again, so the traps must be back on.
        dseg.traps = ~0u;
    }
}

TEST_F(FilesTest, UnbufferedReadIsOneCallPerByte)
{
    writeFile("abc", "abc");
    openInput("abc", 'i');
    EXPECT_EQ(chin3(), 'a');
    EXPECT_EQ(chin3(), 'b');
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "abc"), 2u);
    EXPECT_EQ(dseg.lastch, 'b');
}

TEST_F(FilesTest, OpeningInputAgainRewinds)
{
    writeFile("abc", "abc");
    for (int32_t mode : {'I', 'i'}) {
        openInput("abc", mode);
        EXPECT_EQ(chin3(), 'a');
        EXPECT_EQ(chin3(), 'b');
        // In mode 'I' the first read has already fetched all three bytes, so reopening must
        // restart the block as well as the file position.
        openi3();
        EXPECT_EQ(chin3(), 'a') << static_cast<char>(mode);
    }
}

TEST_F(FilesTest, BufferedWriteFlushesAtTheBlockEndAndOnClose)
{
    int32_t fd = openOutput("out", 'O');
    // The block is written as soon as its 1024th byte arrives, not when a 1025th needs room, so
    // 1023 bytes cause no write.
    for (int i = 0; i < 1023; ++i)
        chout3('a');
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 0u);
    chout3('b');
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 1u);
    close3();
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 1u) << "nothing was left to write";

    // close3 leaves the handle assigned and open, so more output can follow without another
    // openo3.
    for (char c : std::string("xyz"))
        chout3(c);
    close3();
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 2u);
    intr32(fd);
    EXPECT_EQ(readFile("out"), std::string(1023, 'a') + "bxyz");
}

TEST_F(FilesTest, BufferedBytesWithoutCloseAreNeverWritten)
{
    int32_t fd = openOutput("out", 'O');
    for (char c : std::string("abc"))
        chout3(c);
    // intr32 knows only the handle; the three bytes in device 3's block are not sent by it.
    intr32(fd);
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 0u);
    EXPECT_EQ(readFile("out"), "");
}

TEST_F(FilesTest, OpeningOutputDiscardsWaitingBytesAndRewinds)
{
    int32_t fd = openOutput("out", 'O');
    chout3('a');
    // Drops the waiting 'a'. Later 'b' is flushed at the start of the file, and the second openo3
    // rewinds so that 'c' overwrites it; without the rewind the file would hold "bc".
    openo3();
    chout3('b');
    close3();
    intr24(fd, 'o');
    openo3();
    chout3('c');
    intr32(fd);
    EXPECT_EQ(readFile("out"), "c");
}

TEST_F(FilesTest, UnbufferedWriteIsOneCallPerByte)
{
    int32_t fd = openOutput("out", 'o');
    chout3('h');
    chout3('i');
    close3();
    intr32(fd);
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 2u);
    EXPECT_EQ(readFile("out"), "hi");
}

TEST_F(FilesTest, BufferedOutputNeverOverrunsBeforeDeviceThreeIsOpened)
{
    int32_t fd = intr29(bytes("out"), 1);
    intr24(fd, 'O');   // device 3 not opened for output
    // 2053 bytes are two full blocks and 5 left over. The index must wrap at each block end even
    // though openo3 never reset it.
    for (int i = 0; i < 2 * 1024 + 5; ++i)
        chout3('z');
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "out"), 2u);
    EXPECT_EQ(dseg.outinx, 5);
    close3();
    intr32(fd);
    EXPECT_EQ(readFile("out"), std::string(2 * 1024 + 5, 'z'));
}

TEST_F(FilesTest, ShortAndFailedWrites)
{
    auto dev = std::make_shared<ShortWriter>(10);
    sim().addDevice("/dev/short", dev);
    intr17(0);

    // A short block write raises the error and still empties the buffer.
    openOutput("/dev/short", 'O');
    // The 1024th byte triggers one write, of which the device takes 10. The index still returns to
    // 0, so the next byte cannot land past the block.
    for (int i = 0; i < 1024; ++i)
        chout3('a');
    EXPECT_EQ(intr22(), ErrIo);
    EXPECT_EQ(dseg.outinx, 0);

    // A flush on close that writes nothing keeps every byte waiting.
    writeFile("in", "");
    intr24(intr29(bytes("in"), 0), 'O');   // open for reading only: every write fails
    for (int i = 0; i < 20; ++i)
        chout3('b');
    close3();
    EXPECT_EQ(intr22(), ErrIo);
    EXPECT_EQ(dseg.outinx, 20);

    // Per character: a write to a handle open for reading fails.
    writeFile("ro", "");
    int32_t ro = intr29(bytes("ro"), 0);
    intr24(ro, 'o');
    // Also discards the 20 bytes still waiting from the failed flush.
    openo3();
    chout3('c');
    EXPECT_EQ(intr22(), ErrIo);

    dseg.traps = ~0u;
    EXPECT_THROW(chout3('c'), AppUnwind);
}

TEST_F(FilesTest, ClosingAgainAfterAShortWriteSendsEachByteOnce)
{
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    for (bool trapped : {false, true}) {
        SCOPED_TRACE(trapped ? "trap on" : "trap off");
        // A new device for each round, so that its record of received bytes starts empty.
        auto dev = std::make_shared<ShortWriter>(10);
        sim().addDevice("/dev/short", dev);
        openOutput("/dev/short", 'O');
        for (char c : text)
            chout3(c);
        dseg.traps = trapped ? ~0u : 0u;
        const int32_t waiting[] = {15, 5, 0};   // after each short write
        for (int32_t left : waiting) {
            // With the trap on, close3 unwinds, so it must drop the bytes already sent before it
            // raises the error. Otherwise the next close would send them twice.
            if (trapped && left > 0)
                EXPECT_THROW(close3(), AppUnwind);
            else
                close3();
            EXPECT_EQ(intr22(), left > 0 ? ErrIo : 0);
            EXPECT_EQ(dseg.outinx, left);
            // The received text must be an exact prefix: 10, then 20, then all 25 letters, with
            // none repeated or skipped.
            EXPECT_EQ(dev->got, text.substr(0, text.size() - static_cast<size_t>(left)));
        }
        close3();   // nothing waits any more
        EXPECT_EQ(dev->got, text);
        EXPECT_EQ(intr22(), 0);
    }
}

} // namespace
} // namespace rt::test
