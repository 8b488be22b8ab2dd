// The run-time's real-number operations that the viewer calls.
#pragma once

namespace rt {

double intr53(double x);   // square root
double intr56(double x);   // sine
double intr60(double x);   // cosine

} // namespace rt
