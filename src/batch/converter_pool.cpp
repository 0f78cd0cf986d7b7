#include "converter_pool.h"

#include <algorithm>
#include <thread>

namespace vorlo {

bool ConverterPool::acquire(const std::atomic<bool>& give_up, const std::function<void()>& waiting) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    if (free_ > 0 && next_served_ == next_ticket_) {
        --free_;
        return true;
    }
    // The place in line is taken before anyone hears of the wait, so that
    // whoever starts a batch after that report comes after it.
    const std::uint64_t ticket = next_ticket_++;
    lock.unlock();
    try {
        waiting();
    } catch (...) {
        lock.lock();
        leave_the_line(ticket);  // those behind it must not wait for its turn
        lock.unlock();
        freed_.notify_all();
        throw;
    }
    lock.lock();
    freed_.wait(lock, [&] { return closed_ || give_up || (free_ > 0 && next_served_ == ticket); });
    const bool acquired = !closed_ && !give_up;
    if (acquired) {
        --free_;
        serve_next();
    } else {
        leave_the_line(ticket);
    }
    lock.unlock();
    freed_.notify_all();  // the next in line may find a converter free too
    return acquired;
}

void ConverterPool::leave_the_line(std::uint64_t ticket) {
    if (ticket == next_served_) {
        serve_next();
    } else {
        given_up_.insert(ticket);  // passed over when its turn comes
    }
}

void ConverterPool::wake() {
    // Taken and let go, so that no waiter is between its look and its sleep.
    { std::lock_guard lock(mutex_); }
    freed_.notify_all();
}

void ConverterPool::serve_next() {
    ++next_served_;
    while (given_up_.erase(next_served_) > 0) ++next_served_;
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
