/*
 * Gives the class empty bodies, so received is never emitted here.
 */
#include "host/termination_signals.h"

#include <QSocketNotifier>

namespace vantrel::host {

TerminationSignals::TerminationSignals() = default;
TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPending() {}

}  // namespace vantrel::host
