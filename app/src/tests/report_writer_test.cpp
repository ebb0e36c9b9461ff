// The report writer's producers and its thread, started and ended as the controller does.
#include "report_writer.h"

#include <gtest/gtest.h>

#include <regex>

#include "report_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace arwk;

namespace {

std::string read(const fs::path& p) { return arwk::testing::read_file(p); }

reports::ReportWriter writer_in(const fs::path& root) {
  // Port 9 on loopback: nothing listens, and nothing is signed in anyway.
  return reports::start_writer(root, report_test::kHardwareId, [] { return std::optional<std::string>(); },
                               cloud::CloudEndpoint{"127.0.0.1:9", ""});
}

fs::path run_folder(const fs::path& root, const reports::ReportWriter& writer) {
  return root / report_test::kHardwareId / writer.run_id();
}

}  // namespace

TEST(ReportWriter, TimestampsAndRunIds) {
  // Local time goes into the stamps and the run id, so the zone must be fixed for the expected
  // texts to hold on every machine.
  report_test::UtcZone utc;
  cloud_test::FakeClocks clocks;
  clocks.set_wall_ms(1'700'000'000'007);
  auto [date, day] = reports::local_timestamps();
  EXPECT_EQ(date, "20231114-221320");
  EXPECT_EQ(day, "22:13:20.007");
  EXPECT_EQ(reports::wall_ms(), 1'700'000'000'007);
  // Five seconds before 1970: wall_ms() stops at 0, while the local time is still worked out from
  // the real value and gives 23:59:55.
  clocks.set_wall_ms(-5'000);
  EXPECT_EQ(reports::wall_ms(), 0);
  EXPECT_EQ(reports::local_timestamps().second, "23:59:55.000");
  clocks.set_wall_ms(1'700'000'000'007);
  const std::string id = reports::make_run_id();
  EXPECT_TRUE(std::regex_match(id, std::regex("brisk-20231114-221320-[0-9a-f]{6}"))) << id;
  // Both ids are made at the same wall time, so only the six hex digits can tell them apart.
  EXPECT_NE(reports::make_run_id(), id);
}

TEST(ReportWriter, ProducersNameAndShapeTheFiles) {
  cloud_test::FakeClocks clocks;
  clocks.set_wall_ms(1'700'000'000'000);
  cloud_test::TempDir dir;
  const fs::path root = dir.path() / "report-outbox";
  fs::path run;
  {
    reports::ReportWriter writer = writer_in(root);
    // Taken while the writer lives, since the run id comes from it and the files are checked after
    // it is gone.
    run = run_folder(root, writer);
    // Off: nothing is recorded, and the counters do not move.
    reports::record_setup_event(writer, "camera_lock", {{"x", 1}}, reports::Bytes{1});
    reports::record_diagnostics(writer, "a1-r1", {{"frame", 1}}, 3.0);
    reports::record_event(writer, "a1-r1", {{"result", {}}}, 3.0, std::nullopt);
    reports::queue_setup_manifest(writer, {{"format", 1}});
    writer.set_enabled(true);
    // These take the numbers 1 to 6, so exposure_search gets 0007. Had the event recorded while
    // off moved the counter, it would be 0008.
    for (int i = 0; i < 6; ++i) reports::record_setup_event(writer, "other", i, std::nullopt);
    reports::record_setup_event(writer, "exposure_search", {{"target", 120}}, reports::Bytes{0xFF, 0xD8});
    reports::queue_setup_manifest(writer, {{"format", 1}});
    // Two things happen to an object on its way to steps.jsonl: its "diagnostics" key is dropped,
    // and latency_ms and wall_ms are added. The array that follows has no keys and is written as
    // it is.
    reports::record_diagnostics(writer, "a1-r1", {{"frame", 1}, {"diagnostics", {{"big", true}}}}, 12.25);
    reports::record_diagnostics(writer, "a1-r1", json::array({1, 2}), 1.0);
    reports::record_event(writer, "a1-r1", {{"result", {{"status", "DART_CANDIDATE"}}}}, 87.6, reports::Bytes{0xFF});
    writer.set_enabled(false);
    reports::finish_round(writer, "a1-r1");  // reaches the thread while off
    EXPECT_FALSE(writer.run_id().empty());
  }  // dropped: the thread has written everything
  // Keys come out in alphabetical order because nlohmann::json keeps objects sorted, so the text
  // can be compared exactly.
  EXPECT_EQ(read(run / "setup/0007-exposure_search.json"),
            "{\n  \"data\": {\n    \"target\": 120\n  },\n  \"kind\": \"exposure_search\",\n  \"wall_ms\": 1700000000000\n}");
  EXPECT_EQ(read(run / "setup/0007-exposure_search.jpg"), "\xFF\xD8");
  EXPECT_EQ(read(run / "setup/0001-other.json"), "{\n  \"data\": 0,\n  \"kind\": \"other\",\n  \"wall_ms\": 1700000000000\n}");
  EXPECT_FALSE(fs::exists(run / "setup/0001-camera_lock.json"));
  EXPECT_EQ(read(run / "setup/manifest.json"), "{\n  \"format\": 1\n}");
  // One compact line for each step, unlike the indented event files.
  EXPECT_EQ(read(run / "round-a1-r1/steps.jsonl"),
            "{\"frame\":1,\"latency_ms\":12.25,\"wall_ms\":1700000000000}\n[1,2]\n");
  EXPECT_EQ(read(run / "round-a1-r1/event-0001.json"),
            "{\n  \"latency_ms\": 87.6,\n  \"result\": {\n    \"status\": \"DART_CANDIDATE\"\n  },\n  \"wall_ms\": "
            "1700000000000\n}");
  EXPECT_EQ(read(run / "round-a1-r1/event-0001.jpg"), "\xFF");
  // The round was finished while recording was off, yet its index exists, with 87.6 shown as 88
  // ms.
  EXPECT_NE(read(run / "round-a1-r1/index.html").find("<td>88 ms</td>"), std::string::npos);
}

TEST(ReportWriter, CountersNumberEveryEvent) {
  cloud_test::TempDir dir;
  reports::ReportWriter writer = writer_in(dir.path() / "report-outbox");
  // Uses up the numbers 1 to 9999 so that the next event is 10000. Four digits are the least width
  // of a number, not a limit.
  for (int i = 0; i < 9'999; ++i) writer.next_event_number();
  writer.set_enabled(true);
  reports::record_event(writer, "a1-r1", json::object(), 1.0, std::nullopt);
  reports::finish_round(writer, "a1-r1");
  // Must be worked out before the assignment below, which replaces the run id along with the
  // writer.
  const fs::path run = run_folder(dir.path() / "report-outbox", writer);
  // The assignment ends the first writer's thread, so its queued event is on disk before the
  // check.
  writer = writer_in(dir.path() / "other");  // the first writer is dropped here
  EXPECT_TRUE(fs::exists(run / "round-a1-r1/event-10000.json"));
}

// Ending mid-round, as the controller's drop does at shutdown: the open round's step log and
// index are on disk when the drop returns, within its 1.5 s.
TEST(ReportWriter, DropWritesOpenRounds) {
  cloud_test::TempDir dir;
  const fs::path root = dir.path() / "report-outbox";
  fs::path run;
  auto started = std::chrono::steady_clock::now();
  {
    reports::ReportWriter writer = writer_in(root);
    run = run_folder(root, writer);
    writer.set_enabled(true);
    // No finish_round follows, so the drop alone has to write this round.
    for (int i = 0; i < 200; ++i) reports::record_diagnostics(writer, "a2-r5", {{"frame", i}}, 1.0);
    reports::record_event(writer, "a2-r5", {{"result", {{"status", "DART_CANDIDATE"}}}}, 1.0, std::nullopt);
    // Set again just before the scope ends, so that the drop is timed and not the recording.
    started = std::chrono::steady_clock::now();
  }
  // The 1.5 s the drop may take, with 100 ms to spare.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1'600));
  const std::string steps = read(run / "round-a2-r5/steps.jsonl");
  // One newline for each step: no message still queued at the drop was lost.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), '\n'), 200);
  EXPECT_NE(read(run / "round-a2-r5/index.html").find("event-0001"), std::string::npos);
}

TEST(ReportWriter, UnsafeHardwareIdWritesNothing) {
  cloud_test::TempDir dir;
  // The extra "box" level makes "../../escape" land at dir/escape, inside the temporary folder,
  // where the check can find it.
  const fs::path root = dir.path() / "box" / "report-outbox";
  {
    reports::ReportWriter writer = reports::start_writer(root, "../../escape", nullptr, cloud::CloudEndpoint{"127.0.0.1:9", ""});
    writer.set_enabled(true);
    reports::record_setup_event(writer, "x", 1, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  // Not even the root folder is created for such an id, and recording into the writer does no
  // harm.
  EXPECT_FALSE(fs::exists(root));
}
