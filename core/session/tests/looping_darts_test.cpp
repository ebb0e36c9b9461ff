// The looping darts video as a test camera plays it: the session's detect step (motion gate,
// registration, the real one-camera engine) armed at any point of the loop, with darts or a
// hand on the board at the arm.
#include <algorithm>
#include <future>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/json_points.h"
#include "scene/scene.h"
#include "session/engine_bridge.h"

namespace {

namespace as = arwk::scene;
using json = nlohmann::json;

// The rendered frames of the video, once for every case of a frame size.
const std::vector<cv::Mat>& darts_video(const as::Scene& scene) {
  static std::map<int, std::vector<cv::Mat>> videos;
  std::vector<cv::Mat>& frames = videos[scene.setup().cameras[0].size.width];
  if (frames.empty()) {
    std::vector<std::future<cv::Mat>> ahead;
    for (int f = 0; f < scene.frame_count(); ++f)
      ahead.push_back(std::async(std::launch::async, [&scene, f] { return scene.render(f, 0); }));
    for (auto& a : ahead) frames.push_back(a.get());
  }
  return frames;
}

// "T20 S10 | …": the throws, and "|" for each end of a round, of `passes` loops after the
// arm at video frame `arm`, every `stride`-th frame at the video's rate.
std::string play(const as::Scene& scene, int arm, int passes, int stride) {
  const std::vector<cv::Mat>& frames = darts_video(scene);
  const as::Truth truth = scene.truth();
  const int n = static_cast<int>(frames.size());
  arwk::EngineBridge bridge;
  bridge.detect_step(frames[static_cast<size_t>(arm)], 0.0);
  const json h = arwk::matrix3_to_json(arwk::from_matx(scene.homography(0, 0)));
  const json armed = json::parse(bridge.arm(h.dump(), arwk::ArmOptions{}));
  EXPECT_EQ(armed.value("status", ""), "READY") << armed;
  std::string out;
  for (int i = stride; i < passes * n; i += stride) {
    const json step = json::parse(bridge.detect_step(frames[static_cast<size_t>((arm + i) % n)], i / scene.setup().fps).text);
    const json& r = step["result"];
    if (!r.is_object()) continue;
    const std::string status = r.value("status", "");
    // A throw names the rendered dart within 10 mm of its point (the field is the tip's
    // concern, not the round's).
    if (status == "DART_CANDIDATE") {
      const cv::Point2d p(r["entry"]["board_xy_nominal_mm"][0].get<double>(),
                          r["entry"]["board_xy_nominal_mm"][1].get<double>());
      std::string name = "phantom(" + r["entry"]["field"].value("label", "?") + ")";
      for (const as::DartTruth& d : truth.darts)
        if (cv::norm(d.tip_mm - p) <= 10.0) name = d.field.label;
      out += name + " ";
    }
    if (status == "EMPTY_RESET" || status == "DART_REMOVED") out += status == "EMPTY_RESET" ? "| " : "- ";
  }
  return out;
}

// "T20 S10 S11 | ": the throws of one pass of the video and the end of its round.
std::string one_pass(const as::Truth& truth) {
  std::string pass;
  for (const as::DartTruth& d : truth.darts) pass += d.field.label + " ";
  return pass + "| ";
}

// Armed with two or three darts of the loop on the board or during their pull: the pull
// leaves the reference's darts behind, which is no throw; from the next pass on every dart
// counts on its field, and each pull ends one round.
TEST(LoopingDarts, ArmedWithDartsOrAHandOnTheBoardEveryLaterDartCounts) {
  const as::Scene scene(as::make_sequence("darts", {.cameras = 1, .size = {640, 360}, .seed = 1, .effects = true}));
  const as::Truth truth = scene.truth();
  ASSERT_EQ(truth.darts.size(), 3u);
  const std::string pass = one_pass(truth);
  // The video's frame at the arm, and what the first pass still counts of it.
  // Every other frame, as a worker that is busy half the time takes them.
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {40, 1, truth.darts[2].field.label + " | "}, {60, 2, ""}, {100, 1, ""}};
  for (const auto& [arm, stride, first] : cases) {
    SCOPED_TRACE("armed at frame " + std::to_string(arm) + ", every " + std::to_string(stride) + ". frame");
    const std::string played = play(scene, arm, 2, stride);
    EXPECT_EQ(played.substr(0, std::min(played.size(), first.size() + pass.size())), first + pass) << played;
  }
}

// Armed at the webcam's full size while the pulling arm covers the board's middle, or while
// the hand leaves it: the tracking corners of the arm frame lie on the arm, and what the hand
// hid is a change no dart explains. Once the board stands still it is the empty board, and
// the next pass counts whole.
TEST(LoopingDarts, ArmedWhileAnArmCoversTheBoardOrLeavesItTheNextPassCounts) {
  const as::Scene scene(as::make_sequence("darts", {.cameras = 1, .size = {1280, 720}, .seed = 1, .effects = true}));
  const as::Truth truth = scene.truth();
  ASSERT_EQ(truth.darts.size(), 3u);
  const std::string pass = one_pass(truth);
  for (const int arm : {93, 122}) {
    SCOPED_TRACE("armed at frame " + std::to_string(arm));
    const std::string played = play(scene, arm, 2, 1);
    const std::string want = pass + pass.substr(0, pass.size() - 2);
    EXPECT_EQ(played.substr(0, std::min(played.size(), want.size())), want) << played;
  }
}

}  // namespace
