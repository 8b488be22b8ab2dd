// What the run-time asked of the simulated machine: one entry per call, newest last. The
// record is a ring that keeps the last `capacity()` calls, so a long run holds a fixed amount
// however many frames it lasts; `total()` still counts every call ever made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

enum class SimCallKind : uint8_t { Open, Close, Read, Write, Lseek, Ioctl, Mmap, Munmap, Spawn };

struct SimCall {
    SimCallKind kind = SimCallKind::Open;
    std::string path;            // the path the descriptor was opened on, the file spawned; "" if unknown
    unsigned long request = 0;   // the ioctl request
    size_t count = 0;            // the bytes a read or write asked for, the length of a mapping
    long result = 0;             // what the call returned (for mmap: 0, or -1 on failure)
    int error = 0;               // errno after a call that failed, else 0
};

class SimCallRecord {
public:
    static constexpr size_t DefaultCapacity = 4096;

    explicit SimCallRecord(size_t capacity = DefaultCapacity);

    // Oldest held call first.
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = SimCall;
        using difference_type = std::ptrdiff_t;
        using pointer = const SimCall*;
        using reference = const SimCall&;

        Iterator() = default;
        Iterator(const SimCallRecord* record, size_t index) : record_(record), index_(index) {}
        reference operator*() const { return (*record_)[index_]; }
        pointer operator->() const { return &(*record_)[index_]; }
        Iterator& operator++() { ++index_; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++index_; return old; }
        Iterator& operator--() { --index_; return *this; }
        Iterator operator--(int) { Iterator old = *this; --index_; return old; }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const SimCallRecord* record_ = nullptr;
        size_t index_ = 0;
    };
    struct Range {
        Iterator first, last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };

    // Records one call, giving up the oldest when the ring is full.
    void add(SimCallKind kind, std::string_view path, unsigned long request, size_t count, long result,
             int error = 0);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    // A test sets the bound; the newest calls that fit are kept. At least one is kept.
    void setCapacity(size_t capacity);
    uint64_t total() const { return total_; }
    void clear()
    {
        size_ = 0;
        start_ = 0;
        ring_.clear();
    }

    // Call i of those held, 0 the oldest.
    const SimCall& operator[](size_t i) const { return ring_[(start_ + i) % ring_.size()]; }
    const SimCall& back() const { return (*this)[size_ - 1]; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size_}; }
    std::reverse_iterator<Iterator> rbegin() const { return std::reverse_iterator<Iterator>(end()); }
    std::reverse_iterator<Iterator> rend() const { return std::reverse_iterator<Iterator>(begin()); }

    // A place in the record: `since(mark())` later gives the calls made after it. Throws
    // std::out_of_range when the ring has already given up some of them.
    uint64_t mark() const { return total_; }
    Range since(uint64_t mark) const;

    // Calls of this kind on this path among those held.
    size_t count(SimCallKind kind, std::string_view path) const;

private:
    std::vector<SimCall> ring_;   // grows to capacity_ slots, then goes round
    size_t capacity_;
    size_t start_ = 0;   // the slot of the oldest held call
    size_t size_ = 0;
    uint64_t total_ = 0;
};

} // namespace rt
