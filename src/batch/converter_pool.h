#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace vorlo {

// A bounded number of converters that may run at once; the others wait,
// and are served in the order in which they came.
class ConverterPool {
public:
    explicit ConverterPool(std::size_t size) : free_(size) {}

    // Takes a converter: at once if one is free and nobody waits for one,
    // else after `waiting` has been told, once the caller holds its place
    // in line. False when the pool closed or `give_up` became true
    // meanwhile (wake tells the waiters to look).
    bool acquire(const std::atomic<bool>& give_up, const std::function<void()>& waiting);
    void wake();
    void release();
    // Wakes every waiter with false; later acquires fail too.
    void close();

private:
    void serve_next();
    void leave_the_line(std::uint64_t ticket);  // with the mutex held

    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
    std::uint64_t next_ticket_ = 0;  // of the next to wait
    std::uint64_t next_served_ = 0;  // the waiter whose turn it is
    std::set<std::uint64_t> given_up_;
    bool closed_ = false;
};

}  // namespace vorlo
