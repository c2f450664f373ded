#include "common/json_member.hpp"
#include "app/vendor_names.hpp"

#include "app/data_folder.hpp"
#include "common/names.hpp"

namespace trelm {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

}  // namespace

std::string vendor_of(const nlohmann::json& record) { return record.value("vendor", std::string()); }

std::string catalog_vendor_name(const AppData& app, std::string_view name) {
  const std::string wanted = lower_ascii(name);
  static const nlohmann::json no_vendors = nlohmann::json::array();
  for (const nlohmann::json& entry : member_or(app.catalog, "vendors", no_vendors)) {
    std::string vendor = vendor_of(entry);
    if (lower_ascii(vendor) == wanted) return vendor;
  }
  return "";
}

}  // namespace trelm
