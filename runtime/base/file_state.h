// File device fields of dseg: one input side and one output side of device 3.
#pragma once

#include <cstdint>

namespace rt {

constexpr int32_t bufsiz = 1024;   // block size of the file device
constexpr int32_t fnsize = 256;    // room for a file name and its terminating zero

struct FileState {
    int32_t infd = 0;        // handle of the input side
    int32_t outfd = 0;       // handle of the output side
    int32_t inbufflg = 0;    // mode character of the input side: 'I' buffered, else per character
    int32_t outbufflg = 0;   // mode character of the output side: 'O' buffered, else per character
    int32_t inbufsiz = 0;    // valid bytes in inbuf: the last block read's count (0 or -1 at the end)
    int32_t ininx = 0;       // next byte of inbuf to deliver
    // Capacity of outbuf. It is full size from the start, so that buffered output written
    // before device 3 was ever opened for output still flushes at the buffer's end.
    int32_t outbufsiz = bufsiz;
    int32_t outinx = 0;      // bytes waiting in outbuf
    int32_t charin = 0;      // last character device 3 delivered (0x1A after an end of file)
    uint8_t inbuf[bufsiz] = {};
    uint8_t outbuf[bufsiz] = {};

    // Computed, so that copying dseg (resetDseg) never leaves them pointing elsewhere.
    uint8_t* inbufptr() { return inbuf; }
    uint8_t* outbufptr() { return outbuf; }
};

} // namespace rt
