// A minute of an empty board as an MJPG video, played through the session's capture
// thread into the real one-camera engine: calibrated, armed, and never a throw.
#include <map>

#include "capture_fixture.h"

namespace {

using namespace capture_test;

TEST(CaptureEmptyBoard, AMinuteOfVideoThroughTheSessionReportsNoThrow) {
  TempDir dir("empty_minute");
  arwk::scene::SceneSetup setup;
  setup.name = "empty_minute";
  setup.cameras = {arwk::scene::webcam({640, 360}, 700.0, 35.0, 180.0)};
  setup.effects = arwk::scene::Effects::webcam();
  setup.effects.flicker = 0.01;
  setup.effects.exposure_drift = 0.03;
  setup.effects.noise_sigma = 3.0;
  setup.fps = 30.0;
  setup.frame_count = 1800;
  setup.seed = 11;
  const arwk::scene::Scene scene(std::move(setup));
  const auto render_start = std::chrono::steady_clock::now();
  arwk::scene::write_sequence(scene, dir.path.string(), arwk::scene::OutputFormat::avi);
  const double render_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - render_start).count();
  RecordProperty("render_s", std::to_string(render_s));

  arwk::Session session;  // the real engine
  const auto take = [&] { return next_event(session, std::chrono::seconds(60)); };
  const auto command = [&](const json& c) { arwk::queue_command(session, c); };
  // Played three times faster than recorded; the worker skips what it cannot keep up with.
  const json opened = arwk::handle_camera_request(
      session, {{"op", "open"}, {"file", (dir.path / "empty_minute.avi").string()}, {"fps", 90}, {"loop", false}});
  ASSERT_EQ(opened["ok"], true) << opened;
  ASSERT_EQ(opened["width"], 640);

  const auto play_start = std::chrono::steady_clock::now();
  json event = calibrate_up_after_first_step(session, std::chrono::seconds(60));
  ASSERT_EQ(event["type"], "calibrate_up") << event;
  ASSERT_EQ(event["result"]["accepted"], true) << event;
  command({{"cmd", "arm"}, {"h", event["result"]["board_to_image"]}});
  do event = take();
  while (event["type"] == "step" || event["type"] == "camera");
  ASSERT_EQ(event["type"], "arm") << event;
  ASSERT_EQ(event["result"]["status"], "READY") << event;

  std::map<std::string, int> statuses;
  std::uint64_t last_frame = 0;
  int steps = 0;
  while (last_frame < 1799) {
    event = take();
    ASSERT_NE(event["type"], "<timeout>") << last_frame;
    ASSERT_NE(event["type"], "error") << event;
    if (event["type"] != "step") continue;
    ++steps;
    last_frame = event["frame"].get<std::uint64_t>();
    const json& result = event["step"]["result"];
    if (result.is_null()) continue;
    ASSERT_FALSE(result.contains("error")) << event;
    ++statuses[result.value("status", "")];
    ASSERT_EQ(result.value("entries", json::array()), json::array()) << event;
  }
  const double play_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - play_start).count();
  RecordProperty("play_s", std::to_string(play_s));
  RecordProperty("steps", steps);
  RecordProperty("engine_steps", statuses["READY"]);
  EXPECT_EQ(statuses.size(), 1u) << json(statuses).dump();
  // The motion gate lets a still board through about every 0.2 s of capture time.
  EXPECT_GT(statuses["READY"], 40) << json(statuses).dump();
  std::printf("render %.1f s, play %.1f s, %d steps, %s\n", render_s, play_s, steps, json(statuses).dump().c_str());
}

}  // namespace
