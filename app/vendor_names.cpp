/*
 * Reads the "vendor" name out of JSON records and matches typed names against the catalog.
 * vendor_is compares a record's name without copying it when the record has a text "vendor", and
 * otherwise falls back to vendor_of for the same result or error. catalog_vendor_name scans the
 * catalog's "vendors" in order and returns the stored spelling of the first name that matches with
 * ASCII case ignored.
 */
#include "app/vendor_names.hpp"

#include "app/data_folder.hpp"
#include "common/json_member.hpp"
#include "common/names.hpp"

namespace trelm {
std::string vendor_of(const nlohmann::json& record) { return record.value("vendor", std::string()); }

bool vendor_is(const nlohmann::json& record, std::string_view name) {
  if (record.is_object()) {
    const auto vendor = record.find("vendor");
    if (vendor != record.end() && vendor->is_string()) return vendor->get_ref<const std::string&>() == name;
  }
  return vendor_of(record) == name;  // absent, or the library's error for what it cannot read
}

std::string catalog_vendor_name(const AppData& app, std::string_view name) {
  const std::string wanted = ascii_lowered(name);
  // A static empty array gives member_or a fallback that outlives the loop's reference to it.
  static const nlohmann::json no_vendors = nlohmann::json::array();
  for (const nlohmann::json& entry : member_or(app.catalog, "vendors", no_vendors)) {
    std::string vendor = vendor_of(entry);
    // Each vendor's name is lowered on every comparison; the first match wins, so a later entry
    // that differs only in case is never returned.
    if (ascii_lowered(vendor) == wanted) return vendor;
  }
  return "";
}

}  // namespace trelm
