#include "app/data_folder.hpp"

#include <gtest/gtest.h>

#include "common/ir_error.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(StartApp, ACatalogFileThatCannotBeOpenedStopsTheStart) {
  TempDir dir;
  for (const std::filesystem::path& catalog : {dir / "missing.json", dir.path()}) {
    AppOptions options = testing::options_in(dir / "data");
    options.catalog_path = catalog;
    App app(options);
    try {
      start_app(app);
      ADD_FAILURE() << "no exception for " << catalog;
    } catch (const IrError& error) {
      EXPECT_EQ(std::string(error.what()), catalog.string() + ": cannot open");
    }
  }
}

TEST(WriteFileAtomic, WritesTheWholeContentAndCreatesFolders) {
  TempDir dir;
  std::filesystem::path target = dir / "a" / "b" / "state.json";
  std::string content(3 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write_file_atomic(target, content);
  EXPECT_EQ(read_file(target), content);
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "state.json.tmp"));

  write_file_atomic(target, "new\r\n");
  EXPECT_EQ(read_file(target), "new\r\n") << "bytes, no line-end conversion";
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheTargetAsItWas) {
  TempDir dir;
  std::filesystem::path target = dir / "state.json";
  write_file(target, "old");
  // A folder where the temporary file must go: it cannot be opened for writing.
  std::filesystem::create_directory(dir / "state.json.tmp");
  try {
    write_file_atomic(target, "new");
    FAIL() << "no exception";
  } catch (const IrError& error) {
    EXPECT_EQ(std::string(error.what()), target.string() + ": cannot write");
  }
  EXPECT_EQ(read_file(target), "old");
}

TEST(WriteFileAtomic, FolderAndRenameFailuresAreFileSystemErrors) {
  TempDir dir;
  write_file(dir / "plain", "x");
  EXPECT_THROW(write_file_atomic(dir / "plain" / "state.json", "new"), std::filesystem::filesystem_error);

  // A non-empty folder in the target's place cannot be replaced by a rename.
  write_file(dir / "target" / "inside", "keep");
  EXPECT_THROW(write_file_atomic(dir / "target", "new"), std::filesystem::filesystem_error);
  EXPECT_EQ(read_file(dir / "target" / "inside"), "keep");
  EXPECT_EQ(read_file(dir / "target.tmp"), "new") << "the temporary file remains";
}

TEST(ReadJsonOr, GivesTheDefaultForAnythingButOneJsonValue) {
  TempDir dir;
  const json fallback = {{"default", true}};
  struct Case {
    std::string content;
    json expected;
  };
  const Case cases[] = {
      {R"({"a": 1})", {{"a", 1}}},
      {" [1, 2] \n", json::array({1, 2})},
      {"42", 42},
      {"", fallback},
      {"not json", fallback},
      {"{} {}", fallback},
      {"{\"a\": 1} // comment", fallback},
      {"{\"a\": 1", fallback},
  };
  for (const Case& c : cases) {
    write_file(dir / "f.json", c.content);
    EXPECT_EQ(read_json_or(dir / "f.json", fallback), c.expected) << c.content;
  }
  EXPECT_EQ(read_json_or(dir / "missing.json", fallback), fallback);
  std::filesystem::create_directory(dir / "folder.json");
  EXPECT_EQ(read_json_or(dir / "folder.json", fallback), fallback);
}

TEST(State, LoadsWhatIsThereAndSavesWithAnIndentOfOne) {
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  load_state(app);
  EXPECT_EQ(app.state, json::object());
  EXPECT_EQ(app.detected, json::object());

  save_state(app);
  EXPECT_EQ(read_file(dir / "state.json"), "{}");

  app.state = {{"scanned", true}, {"decisions", {{"Caf\xC3\xA9", "include"}}}, {"added", {"Zoom"}}};
  save_state(app);
  EXPECT_EQ(read_file(dir / "state.json"),
            "{\n \"added\": [\n  \"Zoom\"\n ],\n \"decisions\": {\n  \"Caf\xC3\xA9\": \"include\"\n },\n \"scanned\": "
            "true\n}");

  write_file(dir / "detected.json", "[1]");
  load_state(app);
  EXPECT_EQ(app.state["scanned"], true);
  EXPECT_EQ(app.detected, json::array({1}));
}

TEST(State, SavingRecreatesADeletedDataFolder) {
  TempDir dir;
  AppData app;
  app.data_dir = dir / "data";
  app.state = {{"scanned", true}};
  save_state(app);
  std::filesystem::remove_all(app.data_dir);
  save_state(app);
  EXPECT_EQ(read_file(app.data_dir / "state.json"), "{\n \"scanned\": true\n}");
}

TEST(State, StartUpNeverRewritesAnInvalidStateFile) {
  TempDir dir;
  write_file(dir / "state.json", "{ not json");
  write_file(dir / "detected.json", "");
  {
    testing::RunningApp running(testing::options_in(dir.path()));
    EXPECT_EQ(running.app().data.state, json::object());
    EXPECT_EQ(running.app().data.detected, json::object());
  }
  EXPECT_EQ(read_file(dir / "state.json"), "{ not json");
  EXPECT_EQ(read_file(dir / "detected.json"), "");
}

}  // namespace
}  // namespace trelm
