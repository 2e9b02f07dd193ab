/*
 * Gathers a length mismatch and the XOR of each byte pair into one value, tested only after the
 * loop.
 */
#include "secret_compare.h"

#include <algorithm>

namespace vantrel::tools {

bool sameSecret(QByteArrayView a, QByteArrayView b) {
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace vantrel::tools
