// Shared by the fuzz targets.
#pragma once

// For the harness's own set-up and checking loops (filling frames, comparing pictures, the
// reference filler): no coverage feedback from them. Their branches say nothing about the
// code under test, and their instrumented per-pixel compares would cost most of the time.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))
