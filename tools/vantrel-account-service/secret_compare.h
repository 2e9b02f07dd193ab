// Comparing secrets (passwords, tokens) in a time that does not depend on where they differ.
#pragma once

#include <QByteArrayView>

namespace vantrel::tools {

// Whether `a` and `b` are equal, looking at every byte of the shorter whatever the first
// difference, so that the time taken tells nothing about how much of a guess was right.
bool sameSecret(QByteArrayView a, QByteArrayView b);

}  // namespace vantrel::tools
