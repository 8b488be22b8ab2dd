// Interim: replaced by the console writer.
#include "runtime/io/console.h"

#include "runtime/os/os.h"

namespace rt {

void putcharnow(int32_t c)
{
    char b = static_cast<char>(c);
    (void)os().write(1, &b, 1);
}
void text(const char* s)
{
    while (*s)
        putcharnow(static_cast<uint8_t>(*s++));
}
void crlf()
{
    putcharnow(0x0D);
    putcharnow(0x0A);
}
void conout(int32_t c) { putcharnow(c); }
void intr88(int32_t) {}

} // namespace rt
