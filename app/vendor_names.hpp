// Reading a tool's name from a JSON record, and writing a typed tool name the
// way the catalog writes it. Pure functions over their arguments; the caller
// of catalog_vendor_name holds app.mutex because it reads AppData.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace trelm {

struct AppData;

// The record's "vendor" text, "" when it has none. A record that is not an
// object, or a "vendor" that is not a text, raises the JSON library's type error.
std::string vendor_of(const nlohmann::json& record);

// Whether vendor_of(record) == name, with the same errors, without a copy of
// the name: the state view asks it of every catalog vendor for every tool.
bool vendor_is(const nlohmann::json& record, std::string_view name);

// The catalog's spelling of the first vendor whose name equals `name` with
// ASCII letter case ignored; "" when no vendor does.
std::string catalog_vendor_name(const AppData& app, std::string_view name);

}  // namespace trelm
