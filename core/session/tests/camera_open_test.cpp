// Camera open, close and statistics requests on test sources written by the scene tool.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "capture_fixture.h"

namespace {

using namespace capture_test;
using CameraOpen = CaptureSession;

// Sends JSON camera requests to a session on the scripted engine and checks the direct reply, the
// queued camera events and the frames the capture thread publishes. Most tests install the test
// clock before the open and then freeze, step or speed it up, so the test decides which frame is
// due, while waiting for a frame runs on real time. Where a test opens several sources in turn, it
// closes each one and, on a frozen clock, goes back to the start time before the next open. Live
// devices are replaced by a fake camera, and a refused or failed open has to leave the session
// closed.
TEST_F(CameraOpen, ImageFolderAndVideoOpenWithTheirInfoAndFeedTheWorker) {
  TempDir dir("sources");
  const arwk::scene::Scene scene = empty_board({320, 240}, 4);
  arwk::scene::write_sequence(scene, (dir.path / "jpg").string(), arwk::scene::OutputFormat::jpg);
  arwk::scene::write_sequence(scene, (dir.path / "avi").string(), arwk::scene::OutputFormat::avi);
  const json base{{"width", 320}, {"height", 240}, {"index", 0}, {"ok", true}, {"open", true}, {"open_fps", 0.0},
                  {"rotation", 0}, {"test_source", true}, {"controls", json::object()}};
  // Both sources are opened with fps 1, but only the image list reports that rate; the video
  // reports 30.
  struct Case {
    json source;
    json info;
  } cases[] = {
      {{{"images", image_paths(dir.path / "jpg")}}, {{"backend", "IMAGES"}, {"fourcc", ""}, {"fps", 1.0}}},
      {{{"file", (dir.path / "avi" / "empty.avi").string()}}, {{"backend", "FFMPEG"}, {"fourcc", "MJPG"}, {"fps", 30.0}}},
  };
  use_clock();  // frozen: no frame is due after the one the open reads
  for (const Case& c : cases) {
    json request = c.source;
    request["op"] = "open";
    request["fps"] = 1;  // one frame for every second the test clock moves
    json expected = base;
    expected.update(c.info);
    const json reply = camera(request);
    EXPECT_EQ(reply, expected) << request;
    const json event = next_camera_event();
    EXPECT_EQ(event, (json{{"type", "camera"}, {"state", "open"}, {"info", expected}}));
    EXPECT_EQ(arwk::frame_age_ms(*session), -1.0);
    // Until this open's first frame, "stats" measures the frame before (none in a new session).
    EXPECT_EQ(camera({{"op", "stats"}})["ok"], &c != &cases[0]);

    // At fps 1 a step of one second makes exactly one frame due, which is number 1 in both rounds
    // because each open counts anew.
    clock->set(TestClock::kStart + 1.0);
    const cv::Mat frame = wait_for_frame(1);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.size(), cv::Size(320, 240));
    EXPECT_GE(arwk::frame_age_ms(*session), 0.0);
    const json step = next_json();
    EXPECT_EQ(step["type"], "step");
    EXPECT_EQ(step["frame"], 1);

    // The board disc and the whole image are measured apart.
    const json whole = camera({{"op", "stats"}});
    const json board = camera({{"op", "stats"}, {"h", arwk::matrix3_to_json(arwk::from_matx(scene.homography(0, 0)))}});
    EXPECT_EQ(whole["board"], false);
    EXPECT_EQ(board["board"], true);
    EXPECT_EQ(board["frame"], 1);
    EXPECT_NE(board["mean"], whole["mean"]);
    EXPECT_GT(whole["mean"].get<double>(), 0.0);
    EXPECT_LT(whole["clipped"].get<double>(), 0.05);

    EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
    EXPECT_EQ(camera({{"op", "info"}}), (json{{"ok", false}, {"open", false}, {"error", "NO_CAMERA"}}));
    EXPECT_EQ(arwk::frame_age_ms(*session), -1.0);
    EXPECT_EQ(camera({{"op", "stats"}})["frame"], 1);  // the last frame is still measured
    // Without going back, the next round's step to kStart + 1 would not move the clock and no
    // frame would fall due.
    clock->set(TestClock::kStart);
  }
}

TEST_F(CameraOpen, FramesReachTheWorkerAsDetectStepsWithTheEnginesReply) {
  TempDir dir("steps");
  const arwk::scene::Scene scene = empty_board({320, 240}, 2);
  arwk::scene::write_sequence(scene, dir.path.string(), arwk::scene::OutputFormat::jpg);
  // The detect reply returns the number of images it was given, so the steps below can prove that
  // one camera image reached the engine; any other command gets READY.
  scripted::set_reply([](const json& request) {
    if (request["command"] == "detect") return json{{"status", "IDLE"}, {"seen", request["images"].size()}};
    return json{{"status", "READY"}};
  });
  ASSERT_EQ(camera({{"op", "open"}, {"images", image_paths(dir.path)}, {"fps", 60}})["ok"], true);
  EXPECT_EQ(next_camera_event()["state"], "open");
  EXPECT_EQ(next_json()["type"], "step");  // unarmed: the frame is only kept for the commands
  command(R"({"cmd":"arm","h":[[1,0,0],[0,1,0],[0,0,1]]})");
  json event;
  // Steps queued before the worker reaches the arm command come first and are skipped.
  do event = next_json();
  while (event["type"] == "step");
  EXPECT_EQ(event["type"], "arm");
  EXPECT_EQ(event["result"]["status"], "READY");
  int engine_steps = 0;
  // A step with a null result carries no engine reply and is passed over. The limit of 200 events
  // ends the loop if three engine results never come.
  for (int i = 0; i < 200 && engine_steps < 3; ++i) {
    event = next_json();
    ASSERT_EQ(event["type"], "step") << event;
    if (!event["step"]["result"].is_null()) {
      EXPECT_EQ(event["step"]["result"], (json{{"status", "IDLE"}, {"seen", 1}}));
      ++engine_steps;
    }
  }
  EXPECT_EQ(engine_steps, 3);
}

TEST_F(CameraOpen, ImageSourceEventsUntilItStallsAndIsGivenUp) {
  TempDir dir("stall");
  // Standing while the open reads its first frame (however long a loaded machine takes), then
  // 8 s without frames pass in a fifth of a second.
  use_clock();
  const json images = grey_images(dir.path, {100});
  ASSERT_EQ(camera({{"op", "open"}, {"images", images}, {"fps", 10}, {"stall_after_s", 1.0}})["ok"], true);
  // run() takes over the standing time as its start, so the clock does not jump: at 50 times real
  // time the 8 silent seconds last 0.16 s.
  clock->run(50.0);
  EXPECT_EQ(next_camera_event()["state"], "open");
  const json stalled = next_camera_event();
  EXPECT_EQ(stalled["state"], "stalled");
  EXPECT_GT(stalled["silent_s"].get<double>(), 2.5);
  const json lost = next_camera_event();
  EXPECT_EQ(lost["state"], "lost");
  EXPECT_EQ(lost["error"], "CAMERA_NO_FRAMES");
  EXPECT_GT(lost["silent_s"].get<double>(), 8.0);
  EXPECT_EQ(next_camera_event(), (json{{"type", "camera"}, {"state", "closed"}}));

  // Given up: the open flag stays until a close, nothing serves the operations.
  EXPECT_EQ(camera({{"op", "stats"}}), (json{{"ok", false}, {"error", "NO_CAMERA_FRAME"}}));
  EXPECT_EQ(camera({{"op", "info"}}), (json{{"ok", false}, {"error", "CAMERA_BUSY"}}));
  EXPECT_EQ(camera({{"op", "settings_dialog"}}), (json{{"ok", false}, {"error", "NO_CAMERA"}}));
  // The close clears the flag, which turns the answer to info from CAMERA_BUSY into NO_CAMERA.
  EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
  EXPECT_EQ(camera({{"op", "info"}})["error"], "NO_CAMERA");
}

TEST_F(CameraOpen, CameraThatPausesIsStalledThenResumed) {
  use_clock(10.0);
  const double t = TestClock::kStart;
  // Dark from 4 s after the start for 5 s, and for good from 20 s.
  install_fake_camera({160, 120}, 10.0, {{t + 4.0, t + 9.0}, {t + 20.0, t + 1e9}});
  // The first gap of 5 s is long enough to stall but ends before the silence of over 8 s at which
  // a camera is given up; the second does not end within the test and runs through to lost and
  // closed.
  ASSERT_EQ(camera({{"op", "open"}, {"width", 160}, {"height", 120}})["ok"], true);
  std::vector<std::string> states;
  // Six states are expected; the limit of 7 lets one surplus state show up in the comparison. The
  // break avoids waiting out the timeout for an event after closed.
  for (json e = next_camera_event(); states.size() < 7; e = next_camera_event()) {
    states.push_back(e["state"]);
    if (e["state"] == "closed" || e["state"] == "<timeout>") break;
  }
  EXPECT_EQ(states, (std::vector<std::string>{"open", "stalled", "resumed", "stalled", "lost", "closed"}));
}

TEST_F(CameraOpen, RotationTurnsFramesClockwiseAndSwapsTheReportedSize) {
  TempDir dir("rotation");
  const arwk::scene::Scene scene = empty_board({160, 120}, 1);
  const cv::Mat source = scene.render(0, 0);
  const std::string path = (dir.path / "board.png").string();
  cv::imwrite(path, source);
  use_clock();
  const json reply = camera({{"op", "open"}, {"images", {path}}, {"rotation", 90}, {"fps", 1}});
  EXPECT_EQ(reply["width"], 120);
  EXPECT_EQ(reply["height"], 160);
  EXPECT_EQ(reply["rotation"], 90);
  clock->set(TestClock::kStart + 1.0);
  const cv::Mat frame = wait_for_frame(1);
  // The size has to be right before single pixels are read, as at() could otherwise reach outside
  // the image. The pixel at (0, 0) must come from source column 0, row 119, and the one at (37,
  // 101) from column 101, row 82.
  ASSERT_EQ(frame.size(), cv::Size(120, 160));
  // Clockwise: the source's left column becomes the top row, read from the bottom up.
  for (const cv::Point p : {cv::Point(0, 0), cv::Point(37, 101), cv::Point(119, 159), cv::Point(60, 80)})
    EXPECT_EQ(frame.at<cv::Vec3b>(p.y, p.x), source.at<cv::Vec3b>(119 - p.x, p.y)) << p;
}

TEST_F(CameraOpen, WidthLimitScalesOnlyFramesWiderThanTheTolerance) {
  use_clock(20.0);
  // The limit is the requested width of 1280 with some tolerance: 1920 x 1080 shrinks to 1280 x
  // 720, 1344 is 1.05 times 1280 and stays, and 1350 x 700 becomes 1280 x 664, since 700 * 1280 /
  // 1350 is 663.7.
  struct Case {
    cv::Size delivered;
    cv::Size expected;
  } cases[] = {{{1920, 1080}, {1280, 720}}, {{1344, 756}, {1344, 756}}, {{1350, 700}, {1280, 664}}};
  for (const Case& c : cases) {
    install_fake_camera(c.delivered);
    const json reply = camera({{"op", "open"}, {"width", 1280}, {"height", 720}});
    EXPECT_EQ(reply["width"], c.expected.width) << c.delivered;
    EXPECT_EQ(reply["height"], c.expected.height) << c.delivered;
    EXPECT_EQ(reply["backend"], "V4L2");
    EXPECT_EQ(reply["test_source"], false);
    const cv::Mat frame = wait_for_frame(1);
    EXPECT_EQ(frame.size(), c.expected) << c.delivered;
    EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
  }
}

// A frame far taller than wide is measured on a small image, one far wider than tall at all.
TEST_F(CameraOpen, StatsMeasureFramesOfOddShapes) {
  TempDir dir("shapes");
  use_clock();
  for (const cv::Size size : {cv::Size(1, 8192), cv::Size(3, 259), cv::Size(8192, 1), cv::Size(32, 24)}) {
    // Each round writes the same file name again with the new size. A flat grey of 100 has a mean
    // of 100 at whatever scale it is measured, and no clipped pixel.
    const json images = grey_images(dir.path, {100}, size);
    ASSERT_EQ(camera({{"op", "open"}, {"images", images}, {"fps", 1}})["ok"], true) << size;
    clock->set(TestClock::kStart + 1.0);
    ASSERT_EQ(wait_for_frame(1).size(), size);
    const json stats = camera({{"op", "stats"}});
    EXPECT_EQ(stats["ok"], true) << size << stats;
    EXPECT_NEAR(stats.value("mean", 0.0), 100.0, 0.5) << size;
    EXPECT_EQ(stats["clipped"], 0.0) << size;
    EXPECT_EQ(camera({{"op", "stats"}, {"h", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}})["ok"], true) << size;
    EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
    clock->set(TestClock::kStart);
  }
}

TEST_F(CameraOpen, TooSlowCameraIsRefusedWithItsRate) {
  // The fake camera paces its reads on the session clock, so it still delivers 10 fps as the
  // session sees it while the open's measurement takes little real time.
  use_clock(50.0);
  install_fake_camera({160, 120}, 10.0);
  const json reply = camera({{"op", "open"}, {"min_fps", 20.0}});
  EXPECT_EQ(reply["error"], "CAMERA_TOO_SLOW");
  EXPECT_GT(reply["fps"].get<double>(), 0.0);
  EXPECT_LT(reply["fps"].get<double>(), 20.0);
  EXPECT_EQ(camera({{"op", "info"}})["error"], "NO_CAMERA");
}

TEST_F(CameraOpen, PropertyOperationsReachTheOpenCamerasControls) {
  use_clock(5.0);  // the open's rate check passes quickly; an operation still has 0.6 s
  install_fake_camera({160, 120}, 10.0, {}, [] {
    auto controls = std::make_unique<arwk::FakeControls>();
    // The third number is the starting value, which the open's reply shows as -6.
    controls->add("exposure", -11, -2, -6, true, true);
    return controls;
  });
  const json reply = camera({{"op", "open"}, {"width", 160}, {"height", 120}});
  ASSERT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["controls"]["exposure"]["value"], -6);
  // One request reaches two places: exposure goes to the device's controls, denoise to the session
  // itself, and done reports both.
  const json set = camera({{"op", "set"}, {"props", {{"exposure", -8}, {"denoise", 3}}}});
  EXPECT_EQ(set["done"], (json{{"denoise", true}, {"exposure", true}}));
  EXPECT_EQ(set["controls"]["exposure"]["value"], -8);
  EXPECT_EQ(session->denoise.load(), 3);
  const json info = camera({{"op", "info"}});
  EXPECT_EQ(info["controls"]["exposure"]["value"], -8);
  EXPECT_TRUE(info["measured_fps"].is_number());
  EXPECT_EQ(camera({{"op", ""}}), (json{{"ok", false}, {"error", "UNKNOWN_OP"}}));
  EXPECT_EQ(session->camera_index.load(), 0);
}

TEST_F(CameraOpen, DenoiseAveragesTheLastFramesAndZoomCropsTheCentre) {
  TempDir dir("denoise");
  use_clock();
  // One image a second, one frame a second: frame k shows image k.
  const json images = grey_images(dir.path, {0, 40, 80, 120, 160, 200});
  ASSERT_EQ(camera({{"op", "open"}, {"images", images}, {"fps", 1}, {"hold_s", 1.0}, {"denoise", 4}})["ok"], true);
  // Each value is the mean of up to four published frames of 40, 80, 120, 160 and 200: the second
  // is (40 + 80) / 2 = 60, the fourth 400 / 4 = 100, and the fifth drops the 40, giving 560 / 4 =
  // 140. Image 0, which the open itself reads, does not count.
  const int expected[] = {40, 60, 80, 100, 140};
  for (int k = 1; k <= 5; ++k) {
    clock->set(TestClock::kStart + k);
    const cv::Mat frame = wait_for_frame(k);
    ASSERT_FALSE(frame.empty()) << k;
    EXPECT_EQ(frame_number(), static_cast<std::uint64_t>(k));
    EXPECT_EQ(frame.at<cv::Vec3b>(5, 5)[0], expected[k - 1]) << k;
  }
  EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));

  // Zoom 2 on a rendered board: the view doubles around the image centre.
  const arwk::scene::Scene scene = empty_board({320, 240}, 1);
  const cv::Mat source = scene.render(0, 0);
  const std::string path = (dir.path / "board.png").string();
  cv::imwrite(path, source);
  clock->set(TestClock::kStart);
  // 1.005 is too small a zoom to be applied, so that frame must come back unchanged.
  for (const double zoom : {2.0, 1.005}) {
    ASSERT_EQ(camera({{"op", "open"}, {"images", {path}}, {"fps", 1}, {"digital_zoom", zoom}})["ok"], true);
    clock->set(TestClock::kStart + 1);
    const cv::Mat frame = wait_for_frame(1);
    ASSERT_EQ(frame.size(), source.size());
    // x' = 2x - 160 and y' = 2y - 120 leave the centre (160, 120) where it is and double each
    // distance from it.
    const cv::Matx23d doubled(2, 0, -160, 0, 2, -120);
    cv::Mat expected_view;
    if (zoom > 1.01)
      cv::warpAffine(source, expected_view, doubled, source.size(), cv::INTER_LINEAR);
    else
      expected_view = source;
    cv::Mat diff;
    cv::absdiff(frame, expected_view, diff);
    EXPECT_LT(cv::mean(diff)[0], zoom > 1.01 ? 6.0 : 0.01) << zoom;
    EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
    clock->set(TestClock::kStart);
  }
}

TEST_F(CameraOpen, OpenFailuresLeaveTheSessionClosed) {
  TempDir dir("failures");
  const std::string missing = (dir.path / "missing.avi").string();
  // Wrong types and numbers out of range are reported before the source is tried, as the cases
  // that also name a missing file show. 2147483648 is one more than the largest 32-bit int, and
  // 4294967297 would become 1 if cut to 32 bits; 640.7 passes as a width and fails only at the
  // open.
  struct Case {
    json request;
    json reply;
  } cases[] = {
      {{{"file", missing}}, {{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}}},
      {{{"images", {missing}}}, {{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}}},
      {{{"images", {5}}}, {{"ok", false}, {"error", "CAMERA_ERROR: [json.exception.type_error.302] type must be string, but is number"}}},
      {{{"file", missing}, {"width", "wide"}}, {{"ok", false}, {"error", "CAMERA_ERROR: [json.exception.type_error.302] type must be number, but is string"}}},
      {{{"index", 7}}, {{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}}},
      // Numbers beyond int were converted as they were (undefined); a fraction is cut off.
      {{{"file", missing}, {"width", -1.38881e308}}, {{"ok", false}, {"error", "CAMERA_ERROR: number out of range for width"}}},
      {{{"file", missing}, {"fps", 2147483648.0}}, {{"ok", false}, {"error", "CAMERA_ERROR: number out of range for fps"}}},
      {{{"index", 1e300}}, {{"ok", false}, {"error", "CAMERA_ERROR: number out of range for index"}}},
      {{{"file", missing}, {"denoise", 4294967297LL}}, {{"ok", false}, {"error", "CAMERA_ERROR: number out of range for denoise"}}},
      {{{"file", missing}, {"width", 640.7}}, {{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}}},
  };
  for (const Case& c : cases) {
    json request = c.request;
    request["op"] = "open";
    EXPECT_EQ(camera(request), c.reply) << request;
    EXPECT_EQ(camera({{"op", "info"}}), (json{{"ok", false}, {"open", false}, {"error", "NO_CAMERA"}}));
  }
  EXPECT_FALSE(session->camera_open.load());
}

TEST_F(CameraOpen, OpenWhoseThreadCannotStartLeavesTheSessionClosed) {
  arwk::set_capture_thread_starter_for_test(
      [](arwk::CaptureJob) -> std::thread { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
  TempDir dir("nothread");
  // The exception passes through the request to the caller, yet the session must already be closed
  // again, as info shows.
  EXPECT_THROW(camera({{"op", "open"}, {"images", grey_images(dir.path, {10})}}), std::system_error);
  EXPECT_EQ(camera({{"op", "info"}}), (json{{"ok", false}, {"open", false}, {"error", "NO_CAMERA"}}));
}

}  // namespace

namespace {

using namespace capture_test;
using CaptureRecording = CaptureSession;

TEST_F(CaptureRecording, PublishedFramesGoIntoARunningRecording) {
  TempDir dir("recording");
  use_clock();
  ASSERT_EQ(camera({{"op", "open"}, {"images", grey_images(dir.path, {60}, {64, 48})}, {"fps", 1}})["ok"], true);
  clock->set(TestClock::kStart + 1);
  ASSERT_FALSE(wait_for_frame(1).empty());
  ASSERT_EQ(camera({{"op", "record_start"}, {"folder", (dir.path / "rec").string()}})["ok"], true);
  // Frame 1 was published before the recording began, so only 2, 3 and 4 go into it. Waiting for
  // each one before moving the clock keeps any from being skipped.
  for (int k = 2; k <= 4; ++k) {
    clock->set(TestClock::kStart + k);
    ASSERT_FALSE(wait_for_frame(k).empty());
  }
  EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
  // The stop comes before the video is read back, and it succeeds although the camera is already
  // closed.
  EXPECT_EQ(camera({{"op", "record_stop"}}), (json{{"ok", true}}));
  cv::VideoCapture video((dir.path / "rec" / "video.avi").string());
  int frames = 0;
  for (cv::Mat f; video.read(f);) ++frames;
  EXPECT_EQ(frames, 3);
}

}  // namespace
