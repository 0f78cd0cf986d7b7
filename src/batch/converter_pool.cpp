#include "converter_pool.h"

#include <algorithm>
#include <thread>

namespace vorlo {

bool ConverterPool::try_acquire() {
    std::lock_guard lock(mutex_);
    if (closed_ || free_ == 0 || next_served_ != next_ticket_) return false;
    --free_;
    return true;
}

bool ConverterPool::acquire() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    freed_.wait(lock, [&] { return closed_ || (free_ > 0 && next_served_ == ticket); });
    if (closed_) return false;
    --free_;
    ++next_served_;
    lock.unlock();
    freed_.notify_all();  // the next in line may find a converter free too
    return true;
}

void ConverterPool::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_all();
}

void ConverterPool::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    freed_.notify_all();
}

std::size_t converters_for_this_machine() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency() / 2);
}

}  // namespace vorlo
