#include "runtime/os/sim/call_record.h"

#include <algorithm>
#include <stdexcept>

namespace rt {

SimCallRecord::SimCallRecord(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

// The ring grows to its bound and then goes round. A slot is written over in place, so from
// then on a call allocates nothing for a path that fits where the slot's last one did.
void SimCallRecord::add(SimCallKind kind, std::string_view path, unsigned long request, size_t count, long result,
                        int error)
{
    if (size_ < capacity_ && size_ == ring_.size())
        ring_.emplace_back();
    SimCall& slot = ring_[(start_ + size_) % ring_.size()];
    if (size_ == capacity_)
        start_ = (start_ + 1) % ring_.size();
    else
        ++size_;
    slot.kind = kind;
    slot.path.assign(path);
    slot.request = request;
    slot.count = count;
    slot.result = result;
    slot.error = error;
    ++total_;
}

void SimCallRecord::setCapacity(size_t capacity)
{
    capacity_ = std::max<size_t>(capacity, 1);
    const size_t keep = std::min(size_, capacity_);
    std::vector<SimCall> ring;
    ring.reserve(keep);
    for (size_t i = 0; i < keep; ++i)
        ring.push_back(std::move(ring_[(start_ + size_ - keep + i) % ring_.size()]));
    ring_ = std::move(ring);
    start_ = 0;
    size_ = keep;
}

SimCallRecord::Range SimCallRecord::since(uint64_t mark) const
{
    if (mark > total_ || total_ - mark > size_)
        throw std::out_of_range("the call record no longer holds every call since the mark");
    return {Iterator(this, size_ - static_cast<size_t>(total_ - mark)), end()};
}

size_t SimCallRecord::count(SimCallKind kind, std::string_view path) const
{
    return static_cast<size_t>(
        std::count_if(begin(), end(), [&](const SimCall& c) { return c.kind == kind && c.path == path; }));
}

} // namespace rt
