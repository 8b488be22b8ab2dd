// For the reference code when the fuzz targets compile it: no coverage feedback from it.
// Its branches say nothing about the code under test, and its instrumented per-pixel work
// would cost most of the time. Other builds see nothing.
#pragma once

#if defined(__clang__)
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE
#endif
