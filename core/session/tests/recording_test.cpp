/*
 * Records into a temporary folder and compares the files left behind with the exact text expected.
 * A frame must be in the session before recording can start, since the video takes its size from
 * it. Step lines and notes then go to the journal and frames to the video, and stop_recording
 * comes before the files are read back. The remaining cases cover restarts, unusable folders and
 * the limit on step lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/videoio.hpp>

#include "session/recording.h"
#include "session/session.h"

namespace arwk {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as it is on every platform, which the exact comparisons rely on. A file
// that cannot be opened reads as an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Recording : ::testing::Test {
  Session session;
  // The process id keeps test processes running side by side out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("arwk_rec_" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  // Recording stops before the folder is removed so that no file in it is still open. Tests often
  // stop by themselves, so a second stop must do no harm.
  void TearDown() override {
    stop_recording(session);
    fs::remove_all(dir);
  }
  void show(int w, int h) {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    session.current_frame = cv::Mat(h, w, CV_8UC3, cv::Scalar(40, 90, 160));
  }
  void write_frames(int n, int w, int h) {
    const cv::Mat f(h, w, CV_8UC3, cv::Scalar(40, 90, 160));
    for (int i = 0; i < n; ++i) {
      std::lock_guard<std::mutex> lock(session.record_mutex);
      // video_size is (width, height), hence cols before rows. The lock is taken anew for every
      // frame, so the writer is checked again each time.
      if (session.video_writer && session.video_size == std::pair<int, int>{f.cols, f.rows})
        session.video_writer->write(f);
    }
  }
};

TEST_F(Recording, StartWritesSessionVideoAndJournal) {
  // The refusal comes before anything is created on disk, as the next line confirms.
  EXPECT_EQ(start_recording(session, {{"folder", dir.string()}}), (json{{"error", "NO_CAMERA_FRAME"}, {"ok", false}}));
  EXPECT_FALSE(fs::exists(dir));
  show(1280, 720);
  const json reply = start_recording(session, {{"folder", (dir / "a" / "b").string()}, {"session", {{"player", "Anna"}}}, {"fps", 25}});
  EXPECT_EQ(reply, (json{{"folder", (dir / "a" / "b").string()}, {"ok", true}}));
  // The caller's session object is kept and extended with the video's details. Keys appear in
  // alphabetical order because nlohmann::json sorts them, and there is no line break at the end.
  EXPECT_EQ(read_all(dir / "a" / "b" / "session.json"),
            "{\r\n  \"player\": \"Anna\",\r\n  \"rotation\": 0,\r\n  \"video\": \"video.avi\",\r\n"
            "  \"video_size\": [\r\n    1280,\r\n    720\r\n  ]\r\n}");
  write_frames(5, 1280, 720);
  write_frames(3, 640, 480);  // another size is not added
  record_step_line(session, R"({"snapshot":null,"result":null})", 1.0);  // idle step
  record_step_line(session, R"({"snapshot":{"a":1},"result":null})", 12.5);
  // Text that does not parse is dropped without an exception and leaves no line in the journal.
  record_step_line(session, "not json", 1.0);
  EXPECT_EQ(write_record_note(session, {{"kind", "throw"}, {"data", {{"score", 60}}}}), (json{{"ok", true}}));
  stop_recording(session);
  EXPECT_EQ(read_all(dir / "a" / "b" / "events.jsonl"),
            "{\"latency_ms\":12.5,\"result\":null,\"snapshot\":{\"a\":1}}\r\n{\"data\":{\"score\":60},\"note\":\"throw\"}\r\n");
  cv::VideoCapture video((dir / "a" / "b" / "video.avi").string());
  ASSERT_TRUE(video.isOpened());
  int frames = 0;
  cv::Mat f;
  while (video.read(f)) {
    EXPECT_EQ(f.size(), cv::Size(1280, 720));
    ++frames;
  }
  EXPECT_EQ(frames, 5);
  EXPECT_NEAR(video.get(cv::CAP_PROP_FPS), 25.0, 0.01);
}

TEST_F(Recording, RestartAppendsAndFailuresAreReported) {
  show(320, 240);
  ASSERT_EQ(start_recording(session, {{"folder", dir.string()}})["ok"], true);
  record_step_line(session, R"({"step":1})", 1.0);
  ASSERT_EQ(start_recording(session, {{"folder", dir.string()}})["ok"], true);  // stops, then appends
  record_step_line(session, R"({"step":2})", 2.0);
  stop_recording(session);
  EXPECT_EQ(read_all(dir / "events.jsonl"), "{\"latency_ms\":1.0,\"step\":1}\r\n{\"latency_ms\":2.0,\"step\":2}\r\n");
  // Without a journal nothing claims a note was kept.
  EXPECT_EQ(write_record_note(session, {{"kind", "x"}}), (json{{"journal", false}, {"ok", true}}));

  const json empty = start_recording(session, {{"folder", ""}});
  EXPECT_EQ(empty["ok"], false);
  // rfind with position 0 can match only at the start, so this tests for the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(empty["error"].get<std::string>().rfind("FOLDER: ", 0), 0u);
  // A regular file in the middle of the path makes it impossible to create the folder below it.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(start_recording(session, {{"folder", (dir / "file" / "sub").string()}})["error"].get<std::string>().rfind("FOLDER: ", 0), 0u);
  EXPECT_THROW(start_recording(session, {{"folder", dir.string()}, {"session", json::array({1})}}), json::exception);

  // The journal cannot be opened under this name, yet recording starts with video alone and says
  // so through "journal": false.
  fs::create_directories(dir / "j" / "events.jsonl");  // a folder where the journal should be
  const json video_only = start_recording(session, {{"folder", (dir / "j").string()}});
  EXPECT_EQ(video_only, (json{{"folder", (dir / "j").string()}, {"journal", false}, {"ok", true}}));
  EXPECT_EQ(write_record_note(session, {{"kind", "x"}}), (json{{"journal", false}, {"ok", true}}));
}

TEST_F(Recording, StepLinesStopAtTheLimitButNotesGoOn) {
  show(64, 48);
  ASSERT_EQ(start_recording(session, {{"folder", dir.string()}})["ok"], true);
  {
    std::lock_guard<std::mutex> lock(session.record_mutex);
    // The counter is set directly to avoid writing 200,000 lines. At 200,000 one more line is
    // still accepted, the next is dropped, and the note after it is written regardless.
    session.step_lines = 200000;
  }
  record_step_line(session, R"({"n":1})", 1.0);  // line 200,001
  record_step_line(session, R"({"n":2})", 1.0);  // beyond the limit
  write_record_note(session, {{"kind", "k"}, {"data", 1}});
  stop_recording(session);
  EXPECT_EQ(read_all(dir / "events.jsonl"), "{\"latency_ms\":1.0,\"n\":1}\r\n{\"data\":1,\"note\":\"k\"}\r\n");
}

}  // namespace
}  // namespace arwk
