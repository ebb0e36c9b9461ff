// The session controller on the real detection core with a rendered test video, and the
// program itself headless on that video.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "app_clock.h"
#include "controller.h"
#include "core_api.h"
#include "settings.h"
#include "settings_json.h"
#include "scene/scene.h"
#include "test_support.h"

namespace arwk::controller {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using arwk::testing::TempDataDir;

// Thirty frames of the empty board of the "demo" sequence as an MJPG video (the core loops it).
fs::path demo_video(const fs::path& dir) {
  const fs::path path = dir / "demo.avi";
  arwk::scene::Scene scene(arwk::scene::make_sequence("demo", {.cameras = 1, .size = {1280, 720}, .seed = 1}));
  cv::VideoWriter video(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(1280, 720));
  for (int f = 0; f < 30; ++f) video.write(scene.render(f, 0));
  return path;
}

class TempFolder {
 public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "arwk-real-XXXXXX").string();
    EXPECT_NE(::mkdtemp(t.data()), nullptr);
    path_ = t;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool bind_real_core() {
  core::CoreApi table;
  Status s = core::bind_core_library(ARWK_BIN_DIR, table);
  EXPECT_TRUE(s.ok()) << s.error();
  if (!s) return false;
  core::bind_table_for_test(table);
  return true;
}

TEST(ControllerOnTheRealCore, TestVideoOpensSettlesPreviewsAndRecords) {
  TempDataDir data;
  TempFolder docs;
  ASSERT_TRUE(bind_real_core());
  const fs::path video = demo_video(docs.path());
  ::setenv("ARWK_DEV", "1", 1);
  ::setenv("ARWK_DOCUMENTS_DIR", docs.path().c_str(), 1);
  auto preview = std::make_shared<app::PreviewFrame>();
  auto started = Controller::start(json{{"file", video.string()}}, preview);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started));
  auto c = std::move(std::get<std::unique_ptr<Controller>>(started));
  // The worker's loop: a tick about every 10 ms, bounded.
  auto run_until = [&](const std::function<bool()>& pred, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      c->tick();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(run_until([&] { return c->camera_state == CameraState::Open; }, 30)) << c->status;
  EXPECT_EQ(c->camera_info["test_source"], true);
  EXPECT_EQ(c->camera_display_name(), "Testquelle");
  // The lock 2 s later, then the set-up ends (a video has no exposure control).
  ASSERT_TRUE(run_until([&] { return c->phase != Phase::Starting && !c->lock_deadline; }, 20)) << c->status;
  EXPECT_EQ(c->phase, Phase::Setup);
  EXPECT_EQ(c->status, "Noch nicht kalibriert: Board leer lassen und „Kalibrieren“.");
  ASSERT_TRUE(run_until([&] {
    std::lock_guard<std::mutex> l(preview->mutex);
    return preview->serial >= 2;
  }, 10));
  {
    std::lock_guard<std::mutex> l(preview->mutex);
    ASSERT_EQ(preview->width, 1280u);
    ASSERT_EQ(preview->height, 720u);
    cv::Mat rgba(720, 1280, CV_8UC4, preview->pixels.data());
    cv::Scalar mean, sd;
    cv::meanStdDev(rgba, mean, sd);
    EXPECT_GT(sd[0], 10.0);  // a rendered board, not a flat image
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    fs::create_directories(ARWK_TEST_OUTPUT_DIR);
    cv::imwrite((fs::path(ARWK_TEST_OUTPUT_DIR) / "controller_preview.png").string(), bgr);
  }
  c->set_recording(true);
  ASSERT_TRUE(c->recording) << c->view().settings_notice;
  const fs::path folder = *c->recording;
  EXPECT_EQ(c->view().settings_notice, "Aufnahme läuft: " + folder.string());
  run_until([] { return false; }, 1.5);
  c->set_recording(false);
  EXPECT_EQ(c->view().settings_notice, "Aufnahme gespeichert: " + folder.string());
  EXPECT_GT(fs::file_size(folder / "video.avi"), 0u);
  const json session = json::parse(arwk::testing::read_file(folder / "session.json"), nullptr, false);
  EXPECT_NE(session.dump().find("arrowmark-brisk-report-v1"), std::string::npos);
  const std::string log = arwk::testing::read_file(data.path() / "app.log");
  EXPECT_NE(log.find("camera attempt 1: index=null msmf=null backend=null mjpg=null -> ok"), std::string::npos) << log;
  EXPECT_NE(log.find("camera opened: {"), std::string::npos);
  EXPECT_NE(log.find("exposure locked"), std::string::npos);
  c->close_camera();
  ::unsetenv("ARWK_DEV");
}

// A tap on the core's table: camera requests are recorded, then passed to the real core.
core::CoreApi g_real_core;
std::mutex g_tap_mutex;
std::vector<json> g_camera_requests;

char* tapped_camera(ArwkSession* session, const char* request) {
  {
    std::lock_guard<std::mutex> l(g_tap_mutex);
    g_camera_requests.push_back(json::parse(request, nullptr, false));
  }
  return g_real_core.camera(session, request);
}

std::size_t tapped_count() {
  std::lock_guard<std::mutex> l(g_tap_mutex);
  return g_camera_requests.size();
}

// The keys whose values changed, with their new values.
json settings_diff(const settings::Settings& before, const settings::Settings& after) {
  const json a = json::parse(settings::settings_to_text(before)), b = json::parse(settings::settings_to_text(after));
  json diff = json::object();
  for (const auto& [key, value] : b.items())
    if (!a.contains(key) || a[key] != value) diff[key] = value;
  return diff;
}

TEST(ControllerOnTheRealCore, UiCommandTable) {
  TempDataDir data;
  TempFolder docs;
  core::CoreApi table;
  ASSERT_TRUE(core::bind_core_library(ARWK_BIN_DIR, table).ok());
  g_real_core = table;
  table.camera = &tapped_camera;
  core::bind_table_for_test(table);
  const fs::path video = demo_video(docs.path());
  ::setenv("ARWK_DEV", "1", 1);
  auto started = Controller::start(json{{"file", video.string()}}, std::make_shared<app::PreviewFrame>());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started));
  auto c = std::move(std::get<std::unique_ptr<Controller>>(started));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && !(c->phase == Phase::Setup && !c->lock_deadline)) {
    c->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(c->phase, Phase::Setup) << c->status;
  struct Row {
    const char* what;
    app::UiCommand command;
    json settings;     // the keys that change
    json request;      // the last camera request it sends, or null
    int pages;         // page requests it makes
    const char* status;
    const char* hint;
  };
  const std::vector<Row> rows = {
      {"zoom up", app::cmd::SetOpticalZoom{2.5f}, {{"zoom", 3}}, {{"op", "set"}, {"props", {{"zoom", 3}}}}, 0, "", ""},
      {"zoom down", app::cmd::SetOpticalZoom{-2.5f}, {{"zoom", -3}}, {{"op", "set"}, {"props", {{"zoom", -3}}}}, 0, "", ""},
      {"digital zoom", app::cmd::SetDigitalZoom{2.25f}, {{"digital_zoom", 2.3}},
       {{"op", "set"}, {"props", {{"digital_zoom", 2.3}}}}, 0, "", ""},
      {"denoise off", app::cmd::SetDenoise{false}, {{"denoise", 1}}, {{"op", "set"}, {"props", {{"denoise", 1}}}}, 0, "", ""},
      {"focus", app::cmd::SetFocus{7.5f}, {{"focus", 8}}, {{"op", "set"}, {"props", {{"focus", {{"auto", false}, {"value", 8}}}}}},
       0, "", ""},
      {"autofocus", app::cmd::SetAutofocus{true}, {{"focus", nullptr}}, {{"op", "set"}, {"props", {{"focus", {{"auto", true}}}}}},
       0, "", ""},
      {"surround", app::cmd::SetSurround{true}, {{"miss_radius_mm", 300.0}}, nullptr, 0, "",
       "Surround an (300 mm) – gilt ab dem nächsten Start."},
      {"driver dialog", app::cmd::OpenDriverSettings{}, json::object(), {{"op", "settings_dialog"}}, 0, "", ""},
      // Without a calibration "Starten" calibrates first, beginning with the exposure.
      {"start uncalibrated", app::cmd::StartDetection{}, json::object(), {{"op", "unlock"}}, 1,
       "Belichtung wird eingestellt … Board leer lassen.", ""},
      {"manual editor", app::cmd::StartManualCalibration{}, json::object(), nullptr, 1,
       "Manuell kalibrieren: die vier Punkte auf die Außenkante des Doppelrings an die Drähte 20/1, 6/10, 3/19 und 11/14 "
       "setzen.",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const settings::Settings before = c->settings;
    const std::size_t requests = tapped_count();
    const auto serial = c->view().page_request_serial;
    c->status.clear();
    c->hint.clear();
    c->handle_ui_command(row.command);
    EXPECT_EQ(settings_diff(before, c->settings), row.settings);
    {
      std::lock_guard<std::mutex> l(g_tap_mutex);
      const json last = g_camera_requests.size() > requests ? g_camera_requests.back() : json();
      EXPECT_EQ(last, row.request);
    }
    EXPECT_EQ(c->view().page_request_serial - serial, static_cast<std::uint64_t>(row.pages));
    EXPECT_EQ(c->status, row.status);
    EXPECT_EQ(c->hint, row.hint);
  }
  EXPECT_EQ(c->view().requested_page, 2);
  c->close_camera();
  ::unsetenv("ARWK_DEV");
}

// The program headless on the video: the log lines, the recording and the exit code.
TEST(ProgramOnTheRealCore, HeadlessTestVideo) {
  TempDataDir data;
  TempFolder docs;
  ASSERT_TRUE(bind_real_core());
  const fs::path video = demo_video(docs.path());
  const fs::path shot = docs.path() / "shot.rgba";
  const std::string actions = "1:page=3;3.5:record=on;5:record=off;5.5:shot=" + shot.string() + ";6:close";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("ARWK_DEV", "1", 1);
    ::setenv("ARWK_DATA_DIR", data.path().c_str(), 1);
    ::setenv("ARWK_DOCUMENTS_DIR", docs.path().c_str(), 1);
    const std::string exe = std::string(ARWK_BIN_DIR) + "/arrowmark-brisk";
    ::execl(exe.c_str(), exe.c_str(), "--test-offscreen", "--test-video", video.c_str(), "--test-actions",
            actions.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = arwk::testing::read_file(data.path() / "app.log");
  const size_t attempt = log.find("camera attempt 1: index=null msmf=null backend=null mjpg=null -> ok");
  const size_t opened = log.find("camera opened: {");
  const size_t locked = log.find("exposure locked");
  ASSERT_NE(attempt, std::string::npos) << log;
  ASSERT_NE(opened, std::string::npos) << log;
  ASSERT_NE(locked, std::string::npos) << log;
  EXPECT_LT(attempt, opened);
  EXPECT_LT(opened, locked);
  std::vector<fs::path> videos;
  for (const auto& e : fs::recursive_directory_iterator(docs.path() / "Arrowmark Brisk" / "recordings"))
    if (e.path().filename() == "video.avi") videos.push_back(e.path());
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_GT(fs::file_size(videos[0]), 0u);
  // The window snapshot: width, height, RGBA rows.
  const std::string s = arwk::testing::read_file(shot);
  ASSERT_GE(s.size(), 8u);
  std::uint32_t w = 0, h = 0;
  std::memcpy(&w, s.data(), 4);
  std::memcpy(&h, s.data() + 4, 4);
  EXPECT_EQ(s.size(), 8u + static_cast<size_t>(w) * h * 4);
}

// Ending the program while a round is open, through its real shutdown (window closed, the
// worker drops the controller and its report writer): the round's step log and index are on
// disk, and the writer's log line shows that its close wrote the open rounds.
TEST(ProgramOnTheRealCore, EndingMidRoundKeepsTheRoundFiles) {
  TempDataDir data;
  TempFolder docs;
  ASSERT_TRUE(bind_real_core());
  const fs::path video = demo_video(docs.path());
  // Stored: the scene's true calibration, and the consent to diagnostic reports.
  arwk::scene::Scene scene(arwk::scene::make_sequence("demo", {.cameras = 1, .size = {1280, 720}, .seed = 1}));
  const cv::Matx33d h = scene.homography(0, 0);
  json matrix = json::array();
  for (int r = 0; r < 3; ++r) matrix.push_back({h(r, 0), h(r, 1), h(r, 2)});
  settings::Settings stored = settings::load_settings();
  stored.calibration = settings::Calibration{matrix, 1280, 720};
  stored.calibration->saved_ms = 1;
  stored.diagnostics_consent = true;
  stored.diagnostics_upload = true;
  ASSERT_TRUE(settings::save_settings(stored).ok());
  const std::string actions = "0:wait=Ready,60;0.2:start;0.4:wait=Playing,60;2.5:close";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("ARWK_DEV", "1", 1);
    ::setenv("ARWK_DATA_DIR", data.path().c_str(), 1);
    ::setenv("ARWK_DOCUMENTS_DIR", docs.path().c_str(), 1);
    const std::string exe = std::string(ARWK_BIN_DIR) + "/arrowmark-brisk";
    ::execl(exe.c_str(), exe.c_str(), "--test-offscreen", "--test-video", video.c_str(), "--test-actions",
            actions.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = arwk::testing::read_file(data.path() / "app.log");
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_NE(log.find("armed (1)"), std::string::npos) << log;
  EXPECT_NE(log.find("report writer closed: "), std::string::npos) << log;
  // Every round folder of the run holds both files; the first round of the first arming (the
  // core counts rounds from 1) is among them.
  const fs::path board = data.path() / "report-outbox" / stored.hardware_id;
  std::vector<fs::path> rounds;
  for (const auto& run : fs::directory_iterator(board))
    for (const auto& f : fs::directory_iterator(run.path()))
      if (f.path().filename().string().rfind("round-", 0) == 0) rounds.push_back(f.path());
  ASSERT_FALSE(rounds.empty()) << log;
  std::string names;
  for (const fs::path& r : rounds) names += r.filename().string() + " ";
  EXPECT_TRUE(std::any_of(rounds.begin(), rounds.end(), [](const fs::path& r) { return r.filename() == "round-a1-r1"; }))
      << names;
  for (const fs::path& r : rounds) {
    SCOPED_TRACE(r.filename().string());
    EXPECT_NE(arwk::testing::read_file(r / "index.html").find("</table></html>"), std::string::npos);
    std::istringstream steps(arwk::testing::read_file(r / "steps.jsonl"));
    std::size_t lines = 0;
    for (std::string line; std::getline(steps, line); ++lines) {
      const json step = json::parse(line, nullptr, false);
      ASSERT_TRUE(step.is_object()) << line;
      EXPECT_TRUE(step["wall_ms"].is_number_integer()) << line;
    }
    EXPECT_GE(lines, 1u);
  }
}

}  // namespace
}  // namespace arwk::controller
