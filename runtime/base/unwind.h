// How an abort and a restart leave the application: a private exception that only
// startapp and main catch. Nothing else in the run-time or the viewer may catch it.
#pragma once

#include <cstdint>

namespace rt {

class AppUnwind {
public:
    enum class Kind { Abort, Restart };
    AppUnwind(Kind kind, int32_t result) : kind_(kind), result_(result) {}
    Kind kind() const { return kind_; }
    int32_t result() const { return result_; }

private:
    Kind kind_;
    int32_t result_;
};

// Leaves the application for main's exit path with `result` as the application's result.
[[noreturn]] void abortApp(int32_t result);

} // namespace rt
