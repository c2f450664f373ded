// Money and measured times are kept to two decimals, the way they are shown:
// one rounding for the discovery document, the audit's values and the scan's
// seconds, so that a figure rounded twice never drifts.
#pragma once

namespace trelm {

// round(x * 100) / 100, halves away from zero.
double round_cents(double amount);

}  // namespace trelm
