// Fixtures shared by the discovery tests: the small catalog
// (fixtures/catalog.json), inputs that use it, and statement files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/inputs.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm::testing {

inline nlohmann::json test_catalog() {
  std::ifstream in(TRELM_SOURCE_DIR "/tests/discover/fixtures/catalog.json");
  return nlohmann::json::parse(in);
}

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(TRELM_SOURCE_DIR "/tests/discover/fixtures") / name;
}

// The document's tool of that vendor; null when it has none.
inline const nlohmann::ordered_json* tool_named(const nlohmann::ordered_json& document, const std::string& vendor) {
  for (const nlohmann::ordered_json& tool : document.at("tools")) {
    if (tool.at("vendor") == vendor) return &tool;
  }
  return nullptr;
}

struct StatementRow {
  std::string date;
  std::string merchant;
  std::string amount;  // written as is: quote it when it holds a comma
};

class DiscoverTest : public ::testing::Test {
 protected:
  DiscoverTest() {
    base.catalog = test_catalog();
    base.as_of = "2024-06-30";
  }

  std::filesystem::path file(const std::string& name, const std::string& content) {
    std::filesystem::path path = dir / name;
    write_file(path, content);
    return path;
  }

  // A statement with the columns date, merchant and amount.
  std::filesystem::path statement(const std::string& name, const std::vector<StatementRow>& rows) {
    std::string content = "date,merchant,amount\n";
    for (const StatementRow& row : rows) content += row.date + "," + row.merchant + "," + row.amount + "\n";
    return file(name, content);
  }

  TempDir dir;
  DiscoverInputs base;
};

}  // namespace trelm::testing
