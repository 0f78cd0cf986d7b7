#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vorlo {

// A bounded number of converters that may run at once; the others wait.
class ConverterPool {
public:
    explicit ConverterPool(std::size_t size) : free_(size) {}

    // Takes a converter if one is free at once.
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
    bool closed_ = false;
};

}  // namespace vorlo
