// The catalogue of the run-time's operations: every operation number, its entry and what it
// does, in one table. Numbers missing from the table have no operation. Its rows are also the
// reference of the operations: make-reference (tools/) writes docs/reference.md from them
// and from the operations' declarations in the public headers.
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

    // The reference. Texts are Markdown.
    const char* result = "";     // what it returns; empty when it returns nothing
    uint32_t errors = 0;         // bit n-1 set: it may raise run-time error n
    const char* fallback = "";   // what it returns and does when that error's trap is clear
    const char* rules = "";      // how it behaves, its arguments included
    const char* example = "";    // a few lines of a program (C++ statements), or empty
};

// The bit of run-time error n in Operation::errors.
constexpr uint32_t raises(int32_t n) { return 1u << (n - 1); }

// All operations, in increasing number.
std::span<const Operation> operations();

// The row of operation `number`, or null when there is no such operation.
const Operation* findOperation(int32_t number);

} // namespace rt
