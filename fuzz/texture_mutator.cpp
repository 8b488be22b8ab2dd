// The texture target's mutator. libFuzzer's own byte changes rarely make a file whose length
// matches its header, and a 640 x 480 texture is 308,278 bytes: this one keeps a BMP header,
// changes its fields to values that matter (sizes around the texture's, negative heights,
// other depths, compressions and colour counts, odd offsets and file sizes) and sets the
// length to what the header asks for, a little less or more, or a cut anywhere.
//
// Most headers it writes are 8-bit, uncompressed, with a full colour table, so that the load
// goes on to the pixel rows; about one in six is not, for the loader's refusal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/bmp_layout.h"
#include "fuzz/harness.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using namespace bmp;

constexpr uint8_t EofChar = 0x1A;

// The mutator's choices follow the seed libFuzzer passes, so that a run can be repeated.
class Random {
public:
    HARNESS_ONLY explicit Random(unsigned seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}
    HARNESS_ONLY uint32_t next()   // xorshift64
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 32);
    }
    HARNESS_ONLY uint64_t below(uint64_t n) { return n == 0 ? 0 : (uint64_t{next()} << 32 | next()) % n; }
    HARNESS_ONLY bool oneIn(uint32_t n) { return below(n) == 0; }
    template <typename T>
    HARNESS_ONLY T pick(std::span<const T> values) { return values[below(values.size())]; }

private:
    uint64_t state_;
};

// Values worth trying, as the fields hold them (negative ones in two's complement).
constexpr uint32_t Widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 63, 64, 627, 628, 639, 640, 641, 1024, 4095,
                               65535, 65536 + 640, static_cast<uint32_t>(-640)};
constexpr uint32_t Heights[] = {0, 1, 2, 3, 4, 377, 378, 441, 442, 479, 480, 481, 1200, 65535,
                                static_cast<uint32_t>(-1), static_cast<uint32_t>(-2),
                                static_cast<uint32_t>(-442), static_cast<uint32_t>(-480)};
// Width and height together: the texture's own sizes and their neighbours.
struct Size {
    uint32_t width, height;
};
constexpr Size TextureSizes[] = {{640, 480}, {640, 480}, {640, 442}, {640, 479}, {640, 481},
                                 {641, 480}, {639, 480}, {628, 378}, {64, 442},
                                 {640, static_cast<uint32_t>(-480)}, {65536 + 640, 480}};
constexpr uint32_t GoodColourCounts[] = {256, 0};
constexpr uint32_t BadBitsPerPixel[] = {0, 1, 2, 4, 16, 24, 32, 0x108};
constexpr uint32_t BadCompressions[] = {1, 2, 3, 4, 5, 0x100, 0xFFFFFFFF};
constexpr uint32_t BadColourCounts[] = {1, 2, 16, 255, 257, 0x10100, 0xFFFFFFFF};
constexpr uint32_t DataOffsets[] = {1078, 1078, 54, 0, 1077, 1079, 1080, 2048, 0xFFFFFFFF};
constexpr uint32_t InfoSizes[] = {40, 40, 12, 52, 56, 108, 124, 0};
constexpr uint32_t PlaneCounts[] = {1, 1, 0, 2};
constexpr uint32_t Signatures[] = {'B' | 'M' << 8, 'B' | 'M' << 8, 'B' | 'A' << 8, 0};
constexpr uint32_t FileSizes[] = {0, 1078, 1078 + 640 * 480, 0xFFFFFFFF};

// The header the mutator starts from when an input has none: a whole 640 x 480 texture's.
HARNESS_ONLY void writeStandardHeader(uint8_t* file)
{
    std::memset(file, 0, InfoEnd);
    put(file, Signature, 'B' | 'M' << 8);
    put(file, FileSize, HeaderBytes + 640 * 480);
    put(file, DataOffset, HeaderBytes);
    put(file, InfoSize, 40);
    put(file, Width, 640);
    put(file, Height, 480);
    put(file, Planes, 1);
    put(file, BitsPerPixel, 8);
    put(file, ImageSize, 640 * 480);
    put(file, ColoursUsed, 256);
}

// Gives a file cut inside its headers back its missing part, so that every input the
// mutator returns starts from a full header and colour table (it may cut them again later).
HARNESS_ONLY size_t completeHeader(uint8_t* file, size_t size, Random& r)
{
    if (size < InfoEnd || r.oneIn(16)) {
        uint8_t standard[InfoEnd];
        writeStandardHeader(standard);
        size_t keep = size < InfoEnd && !r.oneIn(4) ? size : 0;
        std::memcpy(file + keep, standard + keep, InfoEnd - keep);
        size = InfoEnd > size ? InfoEnd : size;
    }
    for (size_t i = size; i < HeaderBytes; ++i)   // the colour table: a grey ramp
        file[i] = (i - InfoEnd) % 4 == 3 ? 0 : static_cast<uint8_t>((i - InfoEnd) / 4);
    return size > HeaderBytes ? size : HeaderBytes;
}

// One to three fields get a value from their table.
HARNESS_ONLY void changeFields(uint8_t* file, Random& r)
{
    for (uint64_t n = 1 + r.below(3); n > 0; --n) {
        switch (r.below(9)) {
        case 0:
        case 1: {
            Size s = r.pick<Size>(TextureSizes);
            put(file, Width, s.width);
            put(file, Height, s.height);
            break;
        }
        case 2: put(file, Width, r.oneIn(4) ? r.next() & 0xFFFF : r.pick<uint32_t>(Widths)); break;
        case 3: put(file, Height, r.oneIn(4) ? r.next() & 0xFFFF : r.pick<uint32_t>(Heights)); break;
        case 4: put(file, DataOffset, r.pick<uint32_t>(DataOffsets)); break;
        case 5: put(file, FileSize, r.pick<uint32_t>(FileSizes)); break;
        case 6: put(file, InfoSize, r.pick<uint32_t>(InfoSizes)); break;
        case 7: put(file, Planes, r.pick<uint32_t>(PlaneCounts)); break;
        default: put(file, Signature, r.pick<uint32_t>(Signatures)); break;
        }
    }
}

// Depth, compression and colour count: mostly what the loader accepts, otherwise one of them
// wrong.
HARNESS_ONLY void chooseFormat(uint8_t* file, Random& r)
{
    put(file, BitsPerPixel, 8);
    put(file, Compression, Uncompressed);
    put(file, ColoursUsed, r.pick<uint32_t>(GoodColourCounts));
    if (!r.oneIn(6))
        return;
    switch (r.below(3)) {
    case 0: put(file, BitsPerPixel, r.pick<uint32_t>(BadBitsPerPixel)); break;
    case 1: put(file, Compression, r.pick<uint32_t>(BadCompressions)); break;
    default: put(file, ColoursUsed, r.pick<uint32_t>(BadColourCounts)); break;
    }
}

// The new length: what the header asks for most often, since only a complete file reaches
// the end of the load.
HARNESS_ONLY size_t chooseLength(const uint8_t* file, size_t size, size_t maxSize, Random& r)
{
    uint64_t complete = HeaderBytes + loadedPixels(file);
    uint64_t length = size;
    switch (r.below(10)) {
    case 0:
    case 1:
    case 2:
    case 3: length = complete; break;
    case 4: length = complete - 1; break;   // the last pixel reads as 0x1A
    case 5: length = complete + 1 + r.below(4096); break;
    case 6: length = complete - r.below(complete < 4096 ? complete : 4096); break;
    case 7: length = r.oneIn(2) ? r.below(InfoEnd) : r.below(HeaderBytes); break;   // a cut header
    case 8: length = r.below(maxSize + 1); break;
    default: break;   // the length stays
    }
    return length < maxSize ? static_cast<size_t>(length) : maxSize;
}

// New pixel bytes: their values do not steer the load, but 0x1A at the end of the file does.
HARNESS_ONLY void fillPixels(uint8_t* file, size_t from, size_t to, Random& r)
{
    uint32_t kind = static_cast<uint32_t>(r.below(4));
    uint8_t constant = r.oneIn(2) ? EofChar : static_cast<uint8_t>(r.next());
    for (size_t i = from; i < to; ++i)
        file[i] = kind == 0 ? static_cast<uint8_t>(r.next()) : kind == 1 ? static_cast<uint8_t>(i * 7 + i / 640)
                                                                            : constant;
    if (to > from && r.oneIn(4))
        file[to - 1] = EofChar;
}

// libFuzzer's byte changes (with the header dictionary) inside the headers and the colour
// table, at the same length so that the pixel rows stay where they are.
HARNESS_ONLY void mutateHeaderBytes(uint8_t* file, size_t size)
{
    uint8_t header[HeaderBytes];
    size_t n = size < HeaderBytes ? size : HeaderBytes;
    std::memcpy(header, file, n);
    size_t changed = LLVMFuzzerMutate(header, n, n);
    std::memcpy(file, header, changed);
}

} // namespace

extern "C" HARNESS_ONLY size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                                       unsigned seed)
{
    if (maxSize < HeaderBytes)   // no room for a header: only libFuzzer's own changes
        return LLVMFuzzerMutate(data, size, maxSize);
    Random r(seed);
    if (size > 0 && r.oneIn(4)) {
        mutateHeaderBytes(data, size);
        return size;
    }
    size_t filled = completeHeader(data, size, r);
    changeFields(data, r);
    chooseFormat(data, r);
    size_t length = chooseLength(data, size, maxSize, r);
    if (length > filled)
        fillPixels(data, filled, length, r);
    if (length >= InfoEnd) {
        if (r.oneIn(2))
            put(data, FileSize, static_cast<uint32_t>(length));
        put(data, ImageSize, r.oneIn(4) ? 0 : static_cast<uint32_t>(loadedPixels(data)));
    }
    return length;
}
