// The simulated machine's record of calls: what each call leaves in it, and its bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/call_record.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using CallRecordTest = SimMachine;

// Makes one call of each sort through os(), some of them failing, and then compares the whole
// record with a table in the same order. A call added above needs its row below.
TEST_F(CallRecordTest, EveryCallLeavesItsKindPathAndFigures)
{
    writeFile("f.txt", "hello");
    const int fd = os().open("f.txt", O_RDONLY);
    ASSERT_GE(fd, 2);
    char buf[16];
    int waiting = 0;
    EXPECT_EQ(os().read(fd, buf, 16), 5);
    EXPECT_EQ(os().lseek(fd, 1, SEEK_SET), 1);
    void* p = os().mmap(nullptr, 5, PROT_READ, MAP_PRIVATE, fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    ::munmap(p, 5);
    EXPECT_EQ(os().ioctl(fd, lx::FionRead, &waiting), -1) << "a regular file takes no request here";
    EXPECT_EQ(os().write(1, "ab", 2), 2);
    EXPECT_EQ(os().ioctl(0, lx::FionRead, &waiting), 0);
    EXPECT_EQ(os().close(fd), 0);
    EXPECT_EQ(os().read(fd, buf, 3), -1);
    EXPECT_EQ(os().open("/dev/nothing", O_RDONLY), -1);

    // The request is filled in only for ioctl, and the count is the size asked for, not the size
    // obtained: the first read has 16 with result 5. A mapping is recorded with result 0, not its
    // address. A failed open keeps its path, but a read on a closed descriptor has an empty one,
    // as the number no longer leads to a file.
    const struct {
        SimCallKind kind;
        const char* path;
        unsigned long request;
        size_t count;
        long result;
    } want[] = {
        {SimCallKind::Open, "f.txt", 0, 0, fd},
        {SimCallKind::Read, "f.txt", 0, 16, 5},
        {SimCallKind::Lseek, "f.txt", 0, 0, 1},
        {SimCallKind::Mmap, "f.txt", 0, 5, 0},
        {SimCallKind::Ioctl, "f.txt", lx::FionRead, 0, -1},
        {SimCallKind::Write, "/dev/tty", 0, 2, 2},
        {SimCallKind::Ioctl, "/dev/tty", lx::FionRead, 0, 0},
        {SimCallKind::Close, "f.txt", 0, 0, 0},
        {SimCallKind::Read, "", 0, 3, -1},
        {SimCallKind::Open, "/dev/nothing", 0, 0, -1},
    };
    // The size must match before the loop, which indexes the record by the table's rows. Neither
    // writeFile nor the direct ::munmap leaves an entry.
    ASSERT_EQ(sim().calls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const SimCall& c = sim().calls[i];
        EXPECT_EQ(c.kind, want[i].kind);
        EXPECT_EQ(c.path, want[i].path);
        EXPECT_EQ(c.request, want[i].request);
        EXPECT_EQ(c.count, want[i].count);
        EXPECT_EQ(c.result, want[i].result);
    }
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "f.txt"), 1u);
    EXPECT_EQ(sim().calls.count(SimCallKind::Ioctl, "/dev/tty"), 1u);
}

// The bytes each write asked for, oldest first.
std::vector<size_t> counts(const auto& calls)
{
    std::vector<size_t> r;
    for (const SimCall& c : calls)
        r.push_back(c.count);
    return r;
}

TEST(CallRecord, KeepsTheLastCallsInOrderAndCountsEveryOne)
{
    // Each write's count is its number in the sequence, so the lists below show directly which
    // calls are still held.
    SimCallRecord calls(3);
    for (size_t n = 1; n <= 2; ++n)
        calls.add(SimCallKind::Write, "/dev/tty", 0, n, 0);
    const uint64_t afterTwo = calls.mark();
    for (size_t n = 3; n <= 5; ++n)
        calls.add(SimCallKind::Write, "/dev/tty", 0, n, 0);

    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.total(), 5u);
    EXPECT_EQ(counts(calls), (std::vector<size_t>{3, 4, 5}));
    EXPECT_EQ(calls.back().count, 5u);
    EXPECT_EQ(calls.rbegin()->count, 5u);
    // The mark was taken after call 2, so it asks for call 3 onwards, which is just what a record
    // of three still holds. One step earlier would need call 2, and that throws rather than giving
    // a shortened list.
    EXPECT_EQ(counts(calls.since(afterTwo)), (std::vector<size_t>{3, 4, 5}));
    EXPECT_EQ(counts(calls.since(calls.mark())), std::vector<size_t>{});
    EXPECT_THROW(calls.since(afterTwo - 1), std::out_of_range) << "call 2 is no longer held";
    // count() looks only at the calls held, while total() includes those given up.
    EXPECT_EQ(calls.count(SimCallKind::Write, "/dev/tty"), 3u);

    // A smaller bound drops the oldest calls at once; a larger one brings none back, so 5 and 6
    // are joined by 7 alone.
    calls.setCapacity(2);
    EXPECT_EQ(counts(calls), (std::vector<size_t>{4, 5}));
    calls.add(SimCallKind::Write, "/dev/tty", 0, 6, 0);
    EXPECT_EQ(counts(calls), (std::vector<size_t>{5, 6}));
    calls.setCapacity(4);
    calls.add(SimCallKind::Write, "/dev/tty", 0, 7, 0);
    EXPECT_EQ(counts(calls), (std::vector<size_t>{5, 6, 7}));

    const uint64_t beforeClear = calls.mark();
    // Clearing empties the list but not the numbering: the total stays 7, so a mark taken before
    // still finds call 8.
    calls.clear();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(calls.total(), 7u);
    calls.add(SimCallKind::Write, "/dev/tty", 0, 8, 0);
    EXPECT_EQ(counts(calls.since(beforeClear)), std::vector<size_t>{8});
}

TEST_F(CallRecordTest, ALongRunHoldsNoMoreThanTheBound)
{
    sim().calls.setCapacity(16);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(os().write(1, "x", 1), 1);
    // The bound limits what is kept, not what is counted.
    EXPECT_EQ(sim().calls.size(), 16u);
    EXPECT_EQ(sim().calls.total(), 1000u);
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "/dev/tty"), 16u);
}

} // namespace
} // namespace rt::test
