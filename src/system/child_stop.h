#pragma once

#include <cstdint>

namespace vorlo {

// Asks a running child to end (it may still close its files), or ends it
// for good. One implementation file per platform.
void stop_child(std::intptr_t child, bool for_good);

}  // namespace vorlo
