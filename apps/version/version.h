// The version every program of this tree answers to --version with.
#pragma once

namespace torus {

inline constexpr char kVersion[] = "1.1.0";

}  // namespace torus
