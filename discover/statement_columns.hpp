// The columns a statement's rows are read by: for each wanted value, the
// candidate names first_field tries, in its order. The reading of the rows
// and the reasons given for a file without charges both go by these lists.
#pragma once

#include <initializer_list>
#include <string_view>

namespace trelm {

inline const std::initializer_list<std::string_view> kMerchantColumns = {"merchant", "vendor", "supplier", "payee",
                                                                         "description"};
inline const std::initializer_list<std::string_view> kAmountColumns = {"amount", "total", "net"};
inline const std::initializer_list<std::string_view> kDateColumns = {"date", "transaction_date", "posted"};
inline const std::initializer_list<std::string_view> kCurrencyColumns = {"currency"};

}  // namespace trelm
