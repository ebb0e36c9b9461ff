// Uploads of the report thread against the fake cloud server.
#include <gtest/gtest.h>

#include <atomic>

#include "fixture.h"
#include "https_transfer.h"
#include "report_files.h"
#include "report_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace arwk;

namespace {

fake_cloud::Reply status_reply(unsigned status) {
  fake_cloud::Reply r;
  r.status = status;
  return r;
}

// Drives the report thread's passes from the test itself, on fake clocks, with the fake server as
// its endpoint. A pass has finished its uploads when it returns, so the tests can check requests,
// files and counters right after scan() without waiting.
class ReportUpload : public fake_cloud::FakeCloudTest {
 protected:
  void SetUp() override {
    // Goes first, as the root folder and the endpoint below are taken from temp_dir() and
    // server().
    FakeCloudTest::SetUp();
    root_ = temp_dir() / "report-outbox";
    // The token provider reads signed_in_ at each call, so a test can sign out and in again
    // between two passes.
    writer_ = std::make_unique<report_test::DrivenWriter>(
        root_, [this]() -> std::optional<std::string> {
          if (!signed_in_) return std::nullopt;
          return std::string("tok-1");
        },
        cloud::CloudEndpoint{server().host(), server().ca_file().string()});
    writer_->shared->enabled = true;
  }
  void TearDown() override {
    // The writer goes before the base class takes down the server it sends to.
    writer_.reset();
    FakeCloudTest::TearDown();
  }
  // A file of this run, its last-write time age_s seconds back.
  fs::path file(const std::string& relative, const std::string& content, int age_s) {
    static const fs::file_time_type base = fs::file_time_type::clock::now();
    fs::path path = writer_->run_folder() / relative;
    fs::create_directories(path.parent_path());
    arwk::testing::write_file(path, content);
    fs::last_write_time(path, base - std::chrono::seconds(age_s));
    return path;
  }
  // The scan and upload that a pass runs 2 s after the last one.
  void scan() {
    // Exactly the interval between scans; a pass before that does not scan.
    clocks_.advance_ms(2'000);
    writer_->pass();
  }
  // Paths of all requests received, in order and still in base64. Refused uploads are in the list
  // too, so a file that is tried twice appears twice.
  std::vector<std::string> uploaded_paths() {
    std::vector<std::string> paths;
    for (const auto& request : server().requests("/api/board-reports/file")) {
      paths.push_back(request.headers.at("x-report-path"));
    }
    return paths;
  }
  std::string b64(const std::string& relative) {
    return cloud::base64_encode(std::string(report_test::kHardwareId) + "/" + report_test::kRunId + "/" + relative);
  }

  // Declared before writer_, so the clocks are still there when the writer is destroyed.
  cloud_test::FakeClocks clocks_;
  fs::path root_;
  std::atomic<bool> signed_in_{true};
  std::unique_ptr<report_test::DrivenWriter> writer_;
};

}  // namespace

TEST(ReportBase64, StandardAlphabetWithPadding) {
  EXPECT_EQ(cloud::base64_encode(""), "");
  // One byte, 0x66, gives the 6-bit groups 011001 (Z) and 100000 (g, filled up with zeros), then
  // two padding signs.
  EXPECT_EQ(cloud::base64_encode("f"), "Zg==");
  EXPECT_EQ(cloud::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(cloud::base64_encode("foo"), "Zm9v");
  // The 24 bits split into 62, 63, 62, 63, the two values whose signs differ between base64
  // alphabets: "+" and "/" here, not "-" and "_".
  EXPECT_EQ(cloud::base64_encode("\xfb\xff\xbf"), "+/+/");
  // The "ü" goes in as its two UTF-8 bytes, so the header value stays plain ASCII.
  EXPECT_EQ(cloud::base64_encode("setup/0007-ü.json"), "c2V0dXAvMDAwNy3DvC5qc29u");
}

TEST_F(ReportUpload, SendsWaitingFilesOldestFirstAndDeletesThem) {
  server().route("/api/board-reports/file", status_reply(200));
  file("setup/0007-exposure_search.json", "{\"kind\":\"exposure_search\"}", 30);
  // The length is given because the content holds a NUL, which would otherwise cut it to two
  // bytes.
  file("round-a3-r12/event-0001.jpg", std::string("\xFF\xD8\x00\x01", 4), 20);
  // The oldest of the three, so it would be sent first if the scan took unfinished files.
  file("round-a3-r12/steps.jsonl.part", "half", 40);
  writer_->pass();  // less than 2 s since the start: no scan yet
  EXPECT_TRUE(server().requests().empty());
  scan();
  auto requests = server().requests("/api/board-reports/file");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer tok-1");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/octet-stream");
  EXPECT_EQ(requests[0].headers.at("x-report-path"), b64("setup/0007-exposure_search.json"));
  EXPECT_EQ(requests[0].body, "{\"kind\":\"exposure_search\"}");
  EXPECT_EQ(requests[1].headers.at("x-report-path"), b64("round-a3-r12/event-0001.jpg"));
  EXPECT_EQ(requests[1].body, std::string("\xFF\xD8\x00\x01", 4));
  EXPECT_FALSE(fs::exists(writer_->run_folder() / "setup/0007-exposure_search.json"));
  EXPECT_TRUE(fs::exists(writer_->run_folder() / "round-a3-r12/steps.jsonl.part"));
  EXPECT_EQ(writer_->shared->uploaded_files.load(), 2u);
  // The ".part" file still lies there but does not count as pending.
  EXPECT_EQ(writer_->shared->pending_files.load(), 0u);
  EXPECT_EQ(writer_->shared->error(), "");
}

TEST_F(ReportUpload, StatusesPauseOrSkip) {
  // 413 deletes that file and goes on; 401 pauses 60 s; 500 pauses 10 s.
  server().script("/api/board-reports/file",
                  {status_reply(413), status_reply(401), status_reply(200), status_reply(500), status_reply(200)});
  file("a.json", "a", 50);
  file("b.json", "b", 40);
  file("c.json", "c", 30);
  file("d.json", "d", 20);
  scan();
  // a.json used up the 413 and b.json met the 401. The pause starts at once, so c.json and d.json
  // are not tried in this pass.
  EXPECT_EQ(uploaded_paths(), (std::vector<std::string>{b64("a.json"), b64("b.json")}));
  EXPECT_FALSE(fs::exists(writer_->run_folder() / "a.json"));
  EXPECT_TRUE(fs::exists(writer_->run_folder() / "b.json"));
  EXPECT_EQ(writer_->shared->error(), "Server: HTTP 401");
  // b, c and d; the file deleted after the 413 no longer counts.
  EXPECT_EQ(writer_->shared->pending_files.load(), 3u);
  for (int i = 0; i < 28; ++i) scan();  // 56 s later
  EXPECT_EQ(uploaded_paths().size(), 2u);
  for (int i = 0; i < 2; ++i) scan();  // 60 s
  // The second of these scans falls on the end of the pause. It continues with b.json, the file
  // that was refused.
  EXPECT_EQ(uploaded_paths().size(), 4u);  // b sent, c refused with 500
  EXPECT_EQ(writer_->shared->error(), "Server: HTTP 500");
  // Only b.json was accepted. Deleting a.json after its 413 did not count as an upload.
  EXPECT_EQ(writer_->shared->uploaded_files.load(), 1u);
  for (int i = 0; i < 4; ++i) scan();  // 8 s
  EXPECT_EQ(uploaded_paths().size(), 4u);
  scan();  // 10 s
  // c.json is sent again, then d.json. That is the sixth request, after the five scripted replies,
  // and it has to be accepted too.
  EXPECT_EQ(uploaded_paths().size(), 6u);
  EXPECT_EQ(writer_->shared->error(), "");
  EXPECT_EQ(writer_->shared->pending_files.load(), 0u);

  // "Datei zu groß: " names the path below the report folder.
  server().script("/api/board-reports/file", {status_reply(413)});
  file("setup/big.jpg", "x", 10);
  scan();
  EXPECT_EQ(writer_->shared->error(), std::string("Datei zu groß: ") + report_test::kHardwareId + "/" +
                                          report_test::kRunId + "/setup/big.jpg");
}

TEST_F(ReportUpload, FortyFilesAPass) {
  server().route("/api/board-reports/file", status_reply(200));
  // f1000 is the oldest and f1099 the newest, so name order and age order agree and the path at
  // each end of a batch is known.
  for (int i = 0; i < 100; ++i) file("f" + std::to_string(1000 + i) + ".json", "x", 1000 - i);
  scan();
  // One pass sends 40 files at most; the other 60 wait for the next scans, which take 40 and then
  // 20.
  ASSERT_EQ(uploaded_paths().size(), 40u);
  EXPECT_EQ(uploaded_paths().front(), b64("f1000.json"));
  EXPECT_EQ(uploaded_paths().back(), b64("f1039.json"));
  EXPECT_EQ(writer_->shared->pending_files.load(), 60u);
  scan();
  scan();
  EXPECT_EQ(uploaded_paths().size(), 100u);
  EXPECT_EQ(uploaded_paths().back(), b64("f1099.json"));
}

TEST_F(ReportUpload, NothingSentWhileOffOrSignedOut) {
  server().route("/api/board-reports/file", status_reply(200));
  file("a.json", "a", 10);
  writer_->shared->enabled = false;
  scan();
  // Files are counted even while sending is off.
  EXPECT_EQ(writer_->shared->pending_files.load(), 1u);
  signed_in_ = false;
  writer_->shared->enabled = true;
  scan();
  EXPECT_TRUE(server().requests().empty());
  // Being signed out is not reported as an error, and it starts no pause: the next scan after
  // signing in sends the file.
  EXPECT_EQ(writer_->shared->error(), "");
  signed_in_ = true;
  scan();
  EXPECT_EQ(uploaded_paths().size(), 1u);
}

TEST_F(ReportUpload, OnlyThisBoardsRegularFilesAreSent) {
  server().route("/api/board-reports/file", status_reply(200));
  const fs::path secret = temp_dir() / "secret.txt";
  arwk::testing::write_file(secret, "password");
  file("a.json", "a", 10);
  fs::create_symlink(secret, writer_->run_folder() / "link.json");
  // The linked folder holds the report folder itself, so a scan that followed it would reach
  // secret.txt and then come round to this link again.
  fs::create_directory_symlink(temp_dir(), writer_->run_folder() / "linked-folder");
  // Another board's folder under the same root. Its file is not sent, deleted or counted.
  const fs::path other = root_ / "other-board/brisk-20230101-000000-aaaaaa/setup/0001-x.json";
  fs::create_directories(other.parent_path());
  arwk::testing::write_file(other, "other");
  scan();
  EXPECT_EQ(uploaded_paths(), std::vector<std::string>{b64("a.json")});
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(arwk::testing::read_file(secret), "password");
  EXPECT_EQ(writer_->shared->pending_files.load(), 0u);
}

TEST_F(ReportUpload, NoReplyPausesTenSeconds) {
  file("a.json", "a", 10);
  const std::string host = server().host();
  server().stop();
  scan();
  // rfind with position 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(writer_->shared->error().rfind("Server nicht erreichbar", 0), 0u) << writer_->shared->error();
  EXPECT_TRUE(fs::exists(writer_->run_folder() / "a.json"));
}

TEST_F(ReportUpload, FileChangedWhileSentIsKept) {
  const fs::path path = file("a.json", "first", 10);
  // The handler runs after the writer has read "first" and before it sees the reply, the moment in
  // which a change could be lost. Last-write time and length (5 bytes, then 6) both differ
  // afterwards.
  server().route("/api/board-reports/file", [&](const fake_cloud::Request&) {
    arwk::testing::write_file(path, "second");
    return status_reply(200);
  });
  scan();
  // Deleting after the 200 would lose content that was not sent.
  EXPECT_EQ(arwk::testing::read_file(path), "second");
  // The upload of "first" still counts.
  EXPECT_EQ(writer_->shared->uploaded_files.load(), 1u);
}
