/*
 * Words an ending for messages; only a crash leaves the switch, to be shown in hexadecimal.
 */
#include "system/child_process.h"

#include <cstdio>

namespace vorlo {

std::string ExitStatus::describe() const {
    switch (ending) {
        case Ending::exited:
            return "exit status " + std::to_string(number);
        case Ending::signalled:
            return "signal " + std::to_string(number);
        case Ending::crashed:
            break;
    }
    char code[16];
    // The cast restores the status bits: -1073741819 prints as 0xC0000005.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(number));
    return std::string("a crash (") + code + ")";
}

}  // namespace vorlo
