// The session controller on the real detection core with a rendered test video, and the
// program itself headless on that video.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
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

// Runs the offscreen program on the test video with the actions; its wait status, or none
// (killed) when it does not end within the limit.
std::optional<int> run_program(const fs::path& data, const fs::path& docs, const fs::path& video,
                               const std::string& actions, std::chrono::seconds limit) {
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::setenv("ARWK_DEV", "1", 1);
    ::setenv("ARWK_DATA_DIR", data.c_str(), 1);
    ::setenv("ARWK_DOCUMENTS_DIR", docs.c_str(), 1);
    const std::string exe = std::string(ARWK_BIN_DIR) + "/arrowmark-brisk";
    ::execl(exe.c_str(), exe.c_str(), "--test-offscreen", "--test-video", video.c_str(), "--test-actions",
            actions.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return status;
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
  // The camera frame of the newest step goes on with the video.
  ASSERT_TRUE(run_until([&] { return c->dev_status().step_frame > 0; }, 10));
  const std::uint64_t first_step_frame = c->dev_status().step_frame;
  EXPECT_TRUE(run_until([&] { return c->dev_status().step_frame > first_step_frame; }, 10));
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

// A tap on the core's table: camera requests and session commands are recorded, then passed
// to the real core.
core::CoreApi g_real_core;
std::mutex g_tap_mutex;
std::vector<json> g_camera_requests, g_session_commands;

char* tapped_camera(ArwkSession* session, const char* request) {
  {
    std::lock_guard<std::mutex> l(g_tap_mutex);
    g_camera_requests.push_back(json::parse(request, nullptr, false));
  }
  return g_real_core.camera(session, request);
}

void tapped_command(ArwkSession* session, const char* command) {
  {
    std::lock_guard<std::mutex> l(g_tap_mutex);
    g_session_commands.push_back(json::parse(command, nullptr, false));
  }
  g_real_core.command(session, command);
}

// What the tap recorded from `from` on, with the values that differ from run to run named:
// the stored calibration's matrix "stored" (and a calibration note's manual "points"), a
// recording's "folder" and "session".
json tapped_since(const std::vector<json>& all, std::size_t from, const json& stored) {
  json out = json::array();
  for (std::size_t i = from; i < all.size(); ++i) {
    json r = all[i];
    if (r.contains("h") && r["h"] == stored) r["h"] = "stored";
    if (r.contains("prior") && r["prior"] == stored) r["prior"] = "stored";
    if (r.contains("data") && r["data"].is_object() && r["data"].value("board_to_image", json()) == stored) {
      r["data"]["board_to_image"] = "stored";
      if (r["data"].contains("manual_points")) r["data"]["manual_points"] = "points";
    }
    if (r.contains("folder")) r["folder"] = "folder";
    if (r.contains("session")) r["session"] = "session";
    out.push_back(r);
  }
  return out;
}

// The keys whose values changed, with their new values (a stored calibration as "saved", a
// stored set-up check as "rated").
json settings_diff(const settings::Settings& before, const settings::Settings& after) {
  const json a = json::parse(settings::settings_to_text(before)), b = json::parse(settings::settings_to_text(after));
  json diff = json::object();
  for (const auto& [key, value] : b.items())
    if (!a.contains(key) || a[key] != value) diff[key] = key == "calibration" && value.is_object()   ? json("saved")
                                : key == "setup_check" && value.is_object() ? json("rated")
                                                                            : value;
  return diff;
}

// Every kind of UI command, in an order that walks the calibration and detection road on the
// demo video: the settings it changes, the camera requests and session commands the real core
// receives, the page requests, and the status and hint it leaves.
TEST(ControllerOnTheRealCore, UiCommandTable) {
  TempDataDir data;
  TempFolder docs;
  core::CoreApi table;
  ASSERT_TRUE(core::bind_core_library(ARWK_BIN_DIR, table).ok());
  g_real_core = table;
  table.camera = &tapped_camera;
  table.command = &tapped_command;
  core::bind_table_for_test(table);
  const fs::path video = demo_video(docs.path());
  ::setenv("ARWK_DEV", "1", 1);
  ::setenv("ARWK_DOCUMENTS_DIR", docs.path().c_str(), 1);
  auto started = Controller::start(json{{"file", video.string()}}, std::make_shared<app::PreviewFrame>());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started));
  auto c = std::move(std::get<std::unique_ptr<Controller>>(started));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && !(c->phase == Phase::Setup && !c->lock_deadline)) {
    c->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(c->phase, Phase::Setup) << c->status;
  auto props = [&](json p) { return json{{"op", "set"}, {"props", std::move(p)}}; };
  const json unlock = {{"op", "unlock"}}, disarm = {{"cmd", "disarm"}}, none = json::array();
  const json arm = {{"cmd", "arm"},
                    {"h", "stored"},
                    {"options",
                     {{"fps", 30}, {"miss_radius_mm", 300.0}, {"miss_requires_strong", true}, {"shaft_min_mm", 12.0},
                      {"wire_height_mm", 2.7}}}};
  const std::string manual_status =
      "Manuell kalibrieren: die vier Punkte auf die Außenkante des Doppelrings an die Drähte 20/1, 6/10, 3/19 und "
      "11/14 setzen.";
  struct Row {
    const char* what;
    app::UiCommand command;
    json settings;  // the keys that change
    json requests;  // the camera requests it sends, in order
    json commands;  // the session commands it sends, in order
    int pages;      // page requests it makes
    std::string status, hint;
    bool reopens = false;  // the camera opens again on its thread: the requests begin so
  };
  const std::vector<Row> rows = {
      {"zoom up", app::cmd::SetOpticalZoom{2.5f}, {{"zoom", 3}}, {props({{"zoom", 3}})}, none, 0, "", ""},
      {"zoom down", app::cmd::SetOpticalZoom{-2.5f}, {{"zoom", -3}}, {props({{"zoom", -3}})}, none, 0, "", ""},
      {"digital zoom", app::cmd::SetDigitalZoom{2.25f}, {{"digital_zoom", 2.3}}, {props({{"digital_zoom", 2.3}})}, none, 0,
       "", ""},
      {"denoise off", app::cmd::SetDenoise{false}, {{"denoise", 1}}, {props({{"denoise", 1}})}, none, 0, "", ""},
      {"focus", app::cmd::SetFocus{7.5f}, {{"focus", 8}}, {props({{"focus", {{"auto", false}, {"value", 8}}}})}, none, 0,
       "", ""},
      {"autofocus", app::cmd::SetAutofocus{true}, {{"focus", nullptr}}, {props({{"focus", {{"auto", true}}}})}, none, 0,
       "", ""},
      {"surround", app::cmd::SetSurround{true}, {{"miss_radius_mm", 300.0}}, none, none, 0, "",
       "Surround an (300 mm) – gilt ab dem nächsten Start."},
      {"driver dialog", app::cmd::OpenDriverSettings{}, json::object(), {{{"op", "settings_dialog"}}}, none, 0, "", ""},
      // Without a calibration "Starten" calibrates first, beginning with the exposure.
      {"start uncalibrated", app::cmd::StartDetection{}, json::object(), {unlock}, {disarm}, 1,
       "Belichtung wird eingestellt … Board leer lassen.", ""},
      {"manual editor", app::cmd::StartManualCalibration{}, json::object(), none, {disarm}, 1, manual_status, ""},
      {"place a point", app::cmd::PlaceManualPoint{0, 0.55f, 0.125f}, json::object(), none, none, 0, "", ""},
      {"drag a point", app::cmd::DragManualPoint{0, -4.0f, 0.0f}, json::object(), none, none, 0, "", ""},
      {"cancel manual", app::cmd::CancelManualCalibration{}, json::object(), none, none, 0,
       "Manuelle Kalibrierung abgebrochen.", ""},
      {"manual editor again", app::cmd::StartManualCalibration{}, json::object(), none, {disarm}, 1, manual_status, ""},
      {"accept manual", app::cmd::AcceptManualCalibration{}, {{"calibration", "saved"}, {"setup_check", "rated"}},
       {{{"op", "record_note"},
         {"kind", "calibration"},
         {"data",
          {{"accepted", true},
           {"board_to_image", "stored"},
           {"image_size", {1280, 720}},
           {"manual_points", "points"},
           {"method", "MANUAL_FOUR_POINTS"},
           {"orientation_source", "USER_FOUR_WIRE_INTERSECTIONS"},
           {"report", {{"source", "USER_POINTS"}}}}}}},
       {arm}, 1,
       "Starte – Board muss leer sein …", "Manuelle Kalibrierung gespeichert."},
      {"click while not calibrating", app::cmd::ImageClicked{0.5f, 0.5f}, json::object(), none, none, 0, "", ""},
      {"stop", app::cmd::StopDetection{}, json::object(), none, {disarm}, 0, "", ""},
      {"restart", app::cmd::RestartDetection{}, json::object(), none, {disarm, arm}, 0, "Starte – Board muss leer sein …",
       ""},
      {"start calibrated", app::cmd::StartDetection{}, json::object(), none, {arm}, 1, "Starte – Board muss leer sein …",
       ""},
      {"calibrate", app::cmd::StartCalibration{}, json::object(), {unlock}, {disarm}, 0,
       "Belichtung wird eingestellt … Board leer lassen.", ""},
      {"click on the 20", app::cmd::ImageClicked{0.5f, 0.25f}, json::object(), none,
       {{{"cmd", "calibrate"}, {"x", 640.0}, {"y", 180.0}}}, 0, "Kalibriere …", ""},
      {"accept without a result", app::cmd::AcceptCalibration{}, json::object(), none, none, 1, "", ""},
      {"manual exposure", app::cmd::SetExposure{-6.4f}, {{"exposure", -6}},
       {props({{"exposure", {{"auto", false}, {"value", -6}}}})}, none, 0, "Belichtung von Hand: 1/64 s.", ""},
      {"automatic exposure", app::cmd::SetAutoExposure{true}, {{"exposure", nullptr}}, {unlock}, none, 0,
       "Belichtung automatisch – wird eingestellt und dann festgehalten.", ""},
      {"readjust exposure", app::cmd::ReadjustExposure{}, json::object(), {unlock}, none, 0,
       "Belichtung wird neu eingestellt …", ""},
      {"digital zoom below 1", app::cmd::SetDigitalZoom{0.5f}, {{"digital_zoom", 1.0}}, {props({{"digital_zoom", 1.0}})},
       none, 0, "Digital-Zoom 1.0× – Board wird gleich neu vermessen …", ""},
      {"digital zoom above 4", app::cmd::SetDigitalZoom{4.26f}, {{"digital_zoom", 4.0}}, {props({{"digital_zoom", 4.0}})},
       none, 0, "Digital-Zoom 4.0× – Board wird gleich neu vermessen …", ""},
      {"denoise on", app::cmd::SetDenoise{true}, {{"denoise", 4}}, {props({{"denoise", 4}})}, none, 0, "", ""},
      // The video reports no focus control, so no focus value is kept.
      {"autofocus off", app::cmd::SetAutofocus{false}, json::object(), {props({{"focus", {{"auto", false}}}})}, none, 0,
       "", ""},
      {"diagnostics without consent", app::cmd::SetDiagnosticsUpload{true}, json::object(), none, none, 0, "", ""},
      {"consent given", app::cmd::AnswerDialog{true}, {{"diagnostics_consent", true}, {"diagnostics_upload", true}}, none,
       {{{"cmd", "diagnostics"}, {"on", true}}}, 0, "", ""},
      {"answer without a dialog", app::cmd::AnswerDialog{false}, json::object(), none, none, 0, "", ""},
      {"update check signed out", app::cmd::CheckForUpdates{}, json::object(), none, none, 0, "", ""},
      {"install signed out", app::cmd::InstallUpdate{}, json::object(), none, none, 0, "", "Für das Update bitte anmelden."},
      {"recording on", app::cmd::SetRecording{true}, json::object(),
       {{{"op", "record_start"}, {"folder", "folder"}, {"session", "session"}, {"fps", 30}}}, none, 0, "", ""},
      {"recording off", app::cmd::SetRecording{false}, json::object(), {{{"op", "record_stop"}}}, none, 0, "", ""},
      {"page", app::cmd::PageChanged{3, true}, json::object(), none, none, 0, "", ""},
      {"quit", app::cmd::Quit{}, json::object(), none, none, 0, "", ""},
      // A camera index beyond the list keeps the camera; resolution 7 is 640 × 480, rotation 3 is 270°.
      {"camera choice", app::cmd::CameraChoice{99, 7, 3},
       {{"width", 640}, {"height", 480}, {"rotation", 270}, {"zoom", nullptr}, {"digital_zoom", 1.0}},
       {{{"op", "close"}}}, {disarm}, 0, "Kamera wird geöffnet …", "", true},
      {"rescan", app::cmd::RescanCameras{}, json::object(), {{{"op", "close"}}}, {disarm}, 0, "Kamera wird geöffnet …", "",
       true},
      {"logout", app::cmd::Logout{}, json::object(), {{{"op", "close"}}}, {disarm}, 1, "", "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const settings::Settings before = c->settings;
    std::size_t requests = 0, commands = 0;
    {
      std::lock_guard<std::mutex> l(g_tap_mutex);
      requests = g_camera_requests.size();
      commands = g_session_commands.size();
    }
    const auto serial = c->view().page_request_serial;
    c->status.clear();
    c->hint.clear();
    c->handle_ui_command(row.command);
    EXPECT_EQ(settings_diff(before, c->settings), row.settings);
    {
      const json stored = c->settings.calibration ? c->settings.calibration->board_to_image : json();
      std::lock_guard<std::mutex> l(g_tap_mutex);
      json sent = tapped_since(g_camera_requests, requests, stored);
      if (row.reopens && sent.size() > row.requests.size()) sent.erase(sent.begin() + row.requests.size(), sent.end());
      EXPECT_EQ(sent, row.requests);
      EXPECT_EQ(tapped_since(g_session_commands, commands, stored), row.commands);
    }
    EXPECT_EQ(c->view().page_request_serial - serial, static_cast<std::uint64_t>(row.pages));
    EXPECT_EQ(c->status, row.status);
    EXPECT_EQ(c->hint, row.hint);
  }
  EXPECT_EQ(c->view().requested_page, 0);
  EXPECT_EQ(c->page, 3u);
  EXPECT_TRUE(c->board_view);
  EXPECT_FALSE(c->logged_in);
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
  std::optional<int> ended = run_program(data.path(), docs.path(), video, actions, std::chrono::seconds(90));
  ASSERT_TRUE(ended) << "the program did not end";
  const int status = *ended;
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
  stored.calibration = settings::Calibration{.board_to_image = matrix, .width = 1280, .height = 720};
  stored.calibration->saved_ms = 1;
  stored.diagnostics_consent = true;
  stored.diagnostics_upload = true;
  ASSERT_TRUE(settings::save_settings(stored).ok());
  const std::string actions = "0:wait=Ready,60;0.2:start;0.4:wait=Playing,60;2.5:close";
  std::optional<int> ended = run_program(data.path(), docs.path(), video, actions, std::chrono::seconds(150));
  ASSERT_TRUE(ended) << "the program did not end";
  const int status = *ended;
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
