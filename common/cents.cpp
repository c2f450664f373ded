/*
 * Rounds to hundredths, halves away from zero: -0.125 becomes -0.13.
 */
#include "common/cents.hpp"

#include <cmath>

namespace trelm {

double round_cents(double amount) { return std::round(amount * 100) / 100; }

}  // namespace trelm
