#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vorlo {

// A bounded number of converters that may run at once; the others wait,
// and are served in the order in which they came.
class ConverterPool {
public:
    explicit ConverterPool(std::size_t size) : free_(size) {}

    // Takes a converter if one is free at once and nobody waits for one.
    bool try_acquire();
    // Waits for a free converter; false when the pool closed meanwhile.
    bool acquire();
    void release();
    // Wakes every waiter with false; later acquires fail too.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
    std::uint64_t next_ticket_ = 0;   // of the next to wait
    std::uint64_t next_served_ = 0;   // the waiter whose turn it is
    bool closed_ = false;
};

}  // namespace vorlo
