// A statement upload while its bytes are still coming: it holds up no other
// route, forget in the meantime does not take its file from under it, two
// of one name do not mix, and one cut short stores nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::TempDir;

const std::string kSlack =
    "Date,Description,Amount\n"
    "2024-04-02,SLACK TECHNOLOGIES,80.00\n"
    "2024-05-02,SLACK TECHNOLOGIES,80.00\n"
    "2024-06-02,SLACK TECHNOLOGIES,96.00\n";
const std::string kZoom =
    "Date,Description,Amount\n"
    "2024-05-09,ZOOM.US,14.99\n"
    "2024-06-09,ZOOM.US,14.99\n";

// The uploads being received in the folder.
std::set<std::string> staged_in(const fs::path& folder) { return testing::names_in(folder, ".incoming-"); }

class UploadInFlight : public ::testing::Test {
 protected:
  UploadInFlight()
      : program_(testing::start_program(dir_.path(), data())), address_(testing::read_address(*program_)) {}

  void SetUp() override {
    ASSERT_NE(address_.port, 0);
    client_ = testing::page_client(address_);
    client_->set_read_timeout(20);
  }

  fs::path data() const { return dir_ / "data"; }
  fs::path statements() const { return data() / "statements"; }

  // An upload of `content` as `name` that has sent its head and the first
  // `sent` bytes of its body, and waits.
  std::unique_ptr<testing::SilentConnection> begin_upload(const std::string& name, const std::string& content,
                                                          std::size_t sent) {
    const std::string head =
        "POST /api/statement?name=" + name + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(address_.port) +
        "\r\nX-Trelm-Token: " + address_.token +
        "\r\nConnection: close\r\nContent-Type: text/csv\r\nContent-Length: " + std::to_string(content.size()) +
        "\r\n\r\n";
    return std::make_unique<testing::SilentConnection>(address_.port, head + content.substr(0, sent));
  }

  // Until the program has made the upload's staged file, which it does once
  // it reads the body: what the test does next then happens mid-upload.
  bool wait_for_staged(const std::string& name) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(data() / name)) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  TempDir dir_;
  std::unique_ptr<testing::StartedProgram> program_;
  testing::PageAddress address_;
  std::unique_ptr<httplib::Client> client_;
};

// Forget answers while the upload is coming, and the upload, which ends
// after it, is stored whole.
TEST_F(UploadInFlight, ForgetMeanwhileLeavesTheUploadToBeStoredAfterIt) {
  ASSERT_EQ(client_->Post("/api/add", R"({"name": "slack"})", "application/json")->status, 200);
  auto upload = begin_upload("bank.csv", kSlack, 40);
  ASSERT_TRUE(upload->connected());
  ASSERT_TRUE(wait_for_staged(".incoming-bank.csv"));

  httplib::Result forget = client_->Post("/api/forget", "{}", "application/json");
  ASSERT_TRUE(forget) << "forget waited for the upload";
  EXPECT_EQ(forget->status, 200) << forget->body;
  EXPECT_EQ(staged_in(data()), std::set<std::string>{".incoming-bank.csv"});

  ASSERT_TRUE(upload->say(kSlack.substr(40)));
  const testing::RawReply stored = upload->reply();
  EXPECT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(read_file(statements() / "bank.csv"), kSlack);
  EXPECT_EQ(staged_in(data()), std::set<std::string>{});
  const json view = json::parse(client_->Get("/api/state")->body);
  ASSERT_EQ(view["statements"].size(), 1u) << view["statements"];
  EXPECT_EQ(view["statements"][0]["name"], "bank.csv");
  EXPECT_EQ(view["statements"][0]["rows"], 3);
}

// Two uploads of one name, both coming at once: each is received into a
// file of its own, and the one that ends last is the statement kept.
TEST_F(UploadInFlight, TwoUploadsOfOneNameAtOnceDoNotMix) {
  auto slack = begin_upload("bank.csv", kSlack, 30);
  ASSERT_TRUE(wait_for_staged(".incoming-bank.csv"));
  auto zoom = begin_upload("bank.csv", kZoom, 30);
  ASSERT_TRUE(wait_for_staged(".incoming-2-bank.csv"));

  ASSERT_TRUE(zoom->say(kZoom.substr(30)));
  EXPECT_EQ(zoom->reply().status, 200);
  EXPECT_EQ(read_file(statements() / "bank.csv"), kZoom);
  ASSERT_TRUE(slack->say(kSlack.substr(30)));
  EXPECT_EQ(slack->reply().status, 200);
  EXPECT_EQ(read_file(statements() / "bank.csv"), kSlack);
  EXPECT_EQ(staged_in(data()), std::set<std::string>{});
}

// A client that stops part way (a tab closed mid-upload): the part that
// came is not stored in place of the statement of that name.
TEST_F(UploadInFlight, AnUploadCutShortStoresNothing) {
  ASSERT_EQ(client_->Post("/api/statement?name=bank.csv", kSlack, "text/csv")->status, 200);
  const std::string longer = kSlack + "2024-06-20,ZOOM.US,14.99\n";
  auto upload = begin_upload("bank.csv", longer, kSlack.size());
  ASSERT_TRUE(wait_for_staged(".incoming-bank.csv"));
  upload->stop_sending();
  const testing::RawReply refused = upload->reply();
  EXPECT_EQ(refused.status, 400) << refused.head;
  EXPECT_EQ(json::parse(refused.body, nullptr, false),
            json({{"error", "bank.csv: the upload did not arrive whole, so Trelm kept nothing of it"}}));
  EXPECT_EQ(read_file(statements() / "bank.csv"), kSlack);
  EXPECT_EQ(staged_in(data()), std::set<std::string>{});
  EXPECT_EQ(client_->Get("/api/state")->status, 200);
}

}  // namespace
}  // namespace trelm
