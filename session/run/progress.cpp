#include "session/run/progress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace torussim {

void Progress::frame(int64_t done, double seconds)
{
    if (seconds < nextAt_)
        return;
    nextAt_ = seconds + every_;
    // The runner's own Esc frame after the script may go one past the script's total.
    int64_t shown = std::min(done, total_);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    to_ << "\rframe " << shown << " of " << total_ << ", " << rate << " frames/s\x1B[K" << std::flush;
    shown_ = true;
}

void Progress::finish()
{
    if (shown_)
        to_ << "\r\x1B[K" << std::flush;
    shown_ = false;
}

} // namespace torussim
