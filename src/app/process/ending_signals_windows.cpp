#include "app/ending_signals.h"

namespace vorlo {

// A window program has no console, and so no console's signals: it ends
// through its window, or is ended by the system without a word.
struct EndingSignals::Taker {};

EndingSignals::EndingSignals() = default;
EndingSignals::~EndingSignals() = default;

void EndingSignals::on_signal(std::function<void()> /*tidy_up*/) {}

}  // namespace vorlo
