// The run-time error report of the exit path.
#pragma once

namespace rt {

// Writes the report of the pending error to the console.
void reportError();

} // namespace rt
