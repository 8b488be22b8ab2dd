#include "runtime/top/error_report.h"

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/io/console.h"
#include "runtime/io/number_text.h"

namespace rt {

void reportError()
{
    ConsoleRun run;   // the report reaches the console in one write
    text(em0);
    dseg.nowdev = 0;
    intr11(0, dseg.errnum);
    // A number outside the table has no text; the report then shows the number alone.
    uint32_t entry = static_cast<uint32_t>(dseg.errnum) - 1u;
    if (entry < 15u)
        text(errmsg[entry]);
    crlf();
}

} // namespace rt
