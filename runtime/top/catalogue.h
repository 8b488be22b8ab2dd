// The catalogue of the run-time's operations: every operation number, its entry and what it
// does, in one table. Numbers missing from the table have no operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rt {

// Operation entries have their own signatures; a row keeps the entry type-erased, and a
// caller casts it back to the entry's declared type before calling it.
using OperationEntry = void (*)();

struct Operation {
    int32_t number;
    const char* entry;   // "intr" followed by the number
    const char* area;    // the part of the run-time that owns it
    const char* role;    // what it does, in a few words
    OperationEntry address;
};

// All operations, in increasing number.
std::span<const Operation> operations();

// The row of operation `number`, or null when there is no such operation.
const Operation* findOperation(int32_t number);

} // namespace rt
