// The one-camera engine through the engine call, on rendered board scenes.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engines/board_mask_cache.h"
#include "engines/mono.h"
#include "observation/tip_mode.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

// Copies OpenCV's matrix into the engine's own array type, which project_board_mask takes.
Matrix3 matrix_of(const cv::Matx33d& h) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = h(i, j);
  return m;
}

// One webcam in front of the board, 35° from below, 1280 × 720; frame 0 empty, a dart in
// the treble 20 from frame 1 on.
scene::SceneSetup board_setup(scene::Effects effects = scene::Effects::none(), int frames = 2) {
  // The tip at (3, -101) is 101.04 mm from the centre. With landing frame 1, frames 0 and 1 of the
  // same scene give a matching pair, without and with the dart.
  scene::SceneSetup setup;
  setup.name = "mono";
  setup.cameras = {scene::webcam({1280, 720}, 700.0, 35.0, 180.0)};
  scene::Dart dart;
  dart.tip_mm = {3.0, -101.0};
  dart.land_frame = 1;
  setup.darts = {dart};
  setup.effects = effects;
  setup.frame_count = frames;
  return setup;
}

// A hand-made entry in the shape the engine keeps in its round. Id and event share one number, and
// the score stays null; tests use it to put darts on the board without detecting them.
json entry_at(int id, double x, double y) {
  return {{"id", id},
          {"event", id},
          {"round", 1},
          {"board_xy_nominal_mm", {x, y}},
          {"score", nullptr},
          {"status", "EXPERIMENTAL_DART_CANDIDATE"},
          {"field", {{"nominal_field", "T20"}, {"selected_field", "T20"}, {"label", "T20"},
                     {"candidates", {"T20"}}}},
          {"method", "TEST"},
          {"uncertainty_mm", 1.0},
          {"confidence", {{"level", "strong"}}}};
}

// Each test gets a fresh engine_, while the scene and its two frames are shared by the whole
// suite. The usual course is arm(), then perhaps a change to state(), then detect() with rising
// times.
class MonoEngine : public ::testing::Test {
 protected:
  // Rendered once for all tests, so a test that wants to draw on a frame has to clone it first;
  // writing into *empty_ or *dart_ would change the input of the tests after it.
  static void SetUpTestSuite() {
    scene_ = new scene::Scene(board_setup());
    empty_ = new cv::Mat(scene_->render(0, 0));
    dart_ = new cv::Mat(scene_->render(1, 0));
    h_ = new cv::Matx33d(scene_->homography(0, 0));
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete empty_;
    delete dart_;
    delete h_;
  }
  // Ring radii, miss radius and clock are global, not part of engine_, so a new engine does not
  // clear them. A clock installed by a test may also hold references to that test's locals and
  // must not outlive it.
  void TearDown() override {
    store_ring_radii(kDefaultRingRadiiMm);
    g_miss_radius_mm.store(kMissRadiusDefaultMm);
    set_steady_clock_for_test({});
  }

  // Requests and replies pass through JSON text as they do for a real caller, so a value that
  // cannot be written or parsed fails here too. The request is taken by value, which leaves the
  // caller's object without the image.
  json call(json request, const cv::Mat& image) {
    request["images"] = json::array({descriptor(image)});
    return json::parse(call_engine(engine_, request.dump().c_str()));
  }
  // Only a missing calibration is filled in. An explicit null counts as present and reaches the
  // engine, which the refusal test needs. A null image stands for the empty board.
  json arm(json options = json::object(), const cv::Mat* image = nullptr) {
    options["command"] = "arm";
    if (!options.contains("calibration")) options["calibration"] = calibration_of(*h_);
    return call(options, image ? *image : *empty_);
  }
  // Command and time are written last and win over the same keys in `extra`. No epoch is sent
  // unless `extra` holds one.
  json detect(const cv::Mat& image, double time, json extra = json::object()) {
    extra["command"] = "detect";
    extra["time"] = time;
    return call(extra, image);
  }
  // A reference into the engine, so tests can set counters or pictures between two calls and see
  // them used by the next one.
  OneCameraState& state() { return engine_.one_state; }

  // The board as it was with darts on it: references of the dart frame, the empty board
  // kept as the empty reference.
  void darts_on_board(int count) {
    // Needs an earlier arm(), because the change mask is the difference from the reference_gray
    // that arming stored. That reference stays the empty board while the background becomes the
    // dart frame; this is how the engine can later tell "nothing new" from "darts gone".
    OneCameraState& s = state();
    s.entries = json::array();
    for (int i = 0; i < count; ++i) s.entries.push_back(entry_at(i + 1, 3.0, -101.0));
    s.camera.frame_bgr = dart_->clone();
    s.camera.background_gray = to_gray(s.camera.frame_bgr);
    cv::Mat diff;
    cv::absdiff(s.camera.background_gray, s.camera.reference_gray, diff);
    s.camera.change_mask = diff > 25;
    // The copies are cv::Mat headers on one pixel buffer, so all `count` masks and the change mask
    // are the same picture; writing into one would change the others.
    s.dart_masks.assign(static_cast<size_t>(count), s.camera.change_mask);
  }

  static scene::Scene* scene_;
  static cv::Mat* empty_;
  static cv::Mat* dart_;
  static cv::Matx33d* h_;
  Engine engine_;
};

scene::Scene* MonoEngine::scene_ = nullptr;
cv::Mat* MonoEngine::empty_ = nullptr;
cv::Mat* MonoEngine::dart_ = nullptr;
cv::Matx33d* MonoEngine::h_ = nullptr;

// Uses arwk_create, arwk_call and arwk_destroy with an engine of its own instead of the fixture's,
// to cover the C entry points from arming to an unchanged frame.
TEST_F(MonoEngine, ArmThroughTheCInterfaceAnswersReady) {
  ArwkEngine* engine = arwk_create();
  json request = {{"command", "arm"},
                  {"calibration", calibration_of(*h_)},
                  {"images", json::array({descriptor(*empty_)})}};
  const json reply = json::parse(arwk_call(engine, request.dump().c_str()));
  ASSERT_EQ(reply.value("status", ""), "READY") << reply.dump();
  EXPECT_EQ(reply["armed"], true);
  EXPECT_EQ(reply["entries"], json::array());
  const std::string backend = reply["executionBackend"];
  // Only the last five characters are compared; what stands before the suffix is left open.
  EXPECT_EQ(backend.substr(backend.size() - 5), "_MONO");
  const json& guard = reply["camera_guard"];
  EXPECT_EQ(guard["ok"], true);
  EXPECT_EQ(guard["reason"], "FIXED_CAMERA_FEATURE_CHECK");
  EXPECT_GE(guard["tracked"].get<int>(), 30);
  // The guard is measured on the very frame that is being stored as the reference, so the shift
  // has to be practically zero.
  EXPECT_LT(guard["median_shift_px"].get<double>(), 0.01);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(reply["calibration"][i][j].get<double>(), (*h_)(i, j));
  EXPECT_EQ(reply["tip_geometry"]["active"], true);
  EXPECT_EQ(reply["tip_geometry"]["image_normal"].size(), 3u);
  EXPECT_TRUE(reply["byline"].is_string());
  // At arming the same object is both the event ("state") and the standing picture of the round
  // ("snapshot"). In the frames below nothing happens, so "state" is null while "snapshot" keeps
  // this value.
  const json started = {{"type", "state"},
                        {"data", {{"status", "Throw"}, {"event", "Started"}, {"numThrows", 0},
                                  {"throws", json::array()}}}};
  EXPECT_EQ(reply["state"], started);
  EXPECT_EQ(reply["snapshot"], started);

  // Unchanged frames: the empty board, frame after frame.
  request["command"] = "detect";
  for (int i = 0; i < 3; ++i) {
    request["time"] = 10.0 + i / 30.0;
    const json d = json::parse(arwk_call(engine, request.dump().c_str()));
    ASSERT_EQ(d.value("status", ""), "READY") << d.dump();
    EXPECT_EQ(d["unchanged"], true);
    // An unchanged frame ends after the exposure gain and the difference. A third stage here would
    // mean that work is done for every quiet frame.
    EXPECT_EQ(d["timing"]["stages_ms"].size(), 2u);
    EXPECT_TRUE(d["timing"]["stages_ms"].contains("exposure_gain"));
    EXPECT_TRUE(d["timing"]["stages_ms"].contains("event_difference"));
    EXPECT_NEAR(d["timing"]["stages_ms"]["exposure_gain"].get<double>(), 1.0, 1e-9);
    EXPECT_EQ(d["entries"], json::array());
    EXPECT_TRUE(d["state"].is_null());
    EXPECT_EQ(d["snapshot"], started);
    EXPECT_EQ(d["round"], 1);
    EXPECT_EQ(d["engine_flags"],
              (json{{"takeout", false}, {"hand", false}, {"darts", 0}, {"hidden_pending", false}}));
    EXPECT_TRUE(d["processMs"].is_number_float());
    EXPECT_GE(d["processMs"].get<double>(), 0.0);
    const std::string b = d["executionBackend"];
    EXPECT_EQ(b.substr(b.size() - 5), "_MONO");
  }
  arwk_destroy(engine);
}

TEST_F(MonoEngine, ArmOptionsAndTheirDefaults) {
  const cv::Size size = empty_->size();
  const Matrix3 h = matrix_of(*h_);
  // The largest difference over all pixels is 0 only if the masks match everywhere, so a zone that
  // is off by a single edge pixel fails.
  auto zone_is = [&](double radius) {
    return cv::norm(state().miss_mask, project_board_mask(size, h, radius), cv::NORM_INF) == 0.0;
  };
  ASSERT_EQ(arm().value("status", ""), "READY");
  EXPECT_EQ(state().shaft_min_mm, 0.0);
  EXPECT_FALSE(state().miss_requires_strong);
  EXPECT_EQ(state().new_dart_scale, 1.0);
  EXPECT_EQ(g_miss_radius_mm.load(), 240.0);
  EXPECT_EQ(ring_radii(), kDefaultRingRadiiMm);
  EXPECT_TRUE(zone_is(325.0));
  EXPECT_EQ(cv::norm(state().board_mask, project_board_mask(size, h, 200.0), cv::NORM_INF), 0.0);
  // After arming, the current frame and the reference may share pixels, as may the two gray
  // pictures. The reference must still be a copy of the caller's image, whose buffer the caller
  // can use again.
  EXPECT_EQ(state().camera.frame_bgr.data, state().camera.reference_bgr.data);
  EXPECT_NE(state().camera.reference_bgr.data, empty_->data);
  EXPECT_EQ(state().camera.background_gray.data, state().camera.reference_gray.data);
  EXPECT_EQ(cv::countNonZero(state().camera.change_mask), 0);

  struct Case {
    json miss;
    double stored, zone;
  } radii[] = {{500, 500, 525}, {100, 240, 325}, {700, 240, 325}, {250, 250, 325}};
  // A radius out of range falls back to 240 instead of being clamped: 700 gives 240, not the upper
  // limit. The zone reaches 25 mm beyond a radius of 500, but does not shrink below 325 mm, so 250
  // still gives 325.
  for (const auto& c : radii) {
    ASSERT_EQ(arm({{"miss_radius_mm", c.miss}}).value("status", ""), "READY");
    EXPECT_EQ(g_miss_radius_mm.load(), c.stored) << c.miss;
    EXPECT_TRUE(zone_is(c.zone)) << c.miss;
  }
  // Unlike the miss radius, this value is clamped to 0.2 to 1.0: 0.1 becomes 0.2 and 3.0 becomes
  // 1.0.
  const std::pair<double, double> scales[] = {{0.1, 0.2}, {0.2, 0.2}, {0.5, 0.5}, {3.0, 1.0}};
  for (auto [given, kept] : scales) {
    arm({{"new_dart_scale", given}});
    EXPECT_EQ(state().new_dart_scale, kept) << given;
  }
  // With tip geometry off the image normal is all zeros, the form that means "no normal". The ring
  // radii set here hold until the next arm, which goes back to the default when it is given none.
  const json r = arm({{"tip_geometry", false}, {"shaft_min_mm", 12}, {"miss_requires_strong", true},
                      {"ring_radii", {6.5, 16, 96, 106, 159, 169}}});
  EXPECT_EQ(r["tip_geometry"], (json{{"active", false}, {"image_normal", {0.0, 0.0, 0.0}}}));
  EXPECT_EQ(state().shaft_min_mm, 12.0);
  EXPECT_TRUE(state().miss_requires_strong);
  EXPECT_EQ(ring_radii(), (RingRadii{6.5, 16, 96, 106, 159, 169}));
  arm();  // no "ring_radii": the default profile again
  EXPECT_EQ(ring_radii(), kDefaultRingRadiiMm);
}

// A calibration on the wires' plane with its height above the face: the engine scores on
// the face (the same dart point as armed on the face), and echoes what it was given.
TEST_F(MonoEngine, ArmedOnTheWiresPlaneScoresOnTheFace) {
  const double height = 2.2;
  // The homography of a plane parallel to the face: its first two columns are those of the
  // rotation, and the third is t - 2.2 · r3, which puts the plane 2.2 mm off the face on the
  // negative z side. Dividing by h(2, 2) brings the last element to 1.
  const cv::Matx33d wires = [&] {
    const scene::SceneCamera c = scene_->camera(0, 0);
    const cv::Matx33d rt(c.R(0, 0), c.R(0, 1), -c.R(0, 2) * height + c.t[0], c.R(1, 0), c.R(1, 1),
                         -c.R(1, 2) * height + c.t[1], c.R(2, 0), c.R(2, 1), -c.R(2, 2) * height + c.t[2]);
    const cv::Matx33d h = c.K * rt;
    return h * (1.0 / h(2, 2));
  }();
  // Arms anew each time, so all three points come from the same dart frame on an empty round and
  // differ by the calibration alone.
  auto dart_point = [&](json options) {
    EXPECT_EQ(arm(options).value("status", ""), "READY");
    const json r = detect(*dart_, 1.0);
    EXPECT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
    const json& p = r["entry"]["board_xy_nominal_mm"];
    return cv::Point2d(p[0].get<double>(), p[1].get<double>());
  };
  const cv::Point2d on_face = dart_point(json::object());
  const cv::Point2d as_face = dart_point({{"calibration", calibration_of(wires)}});
  const cv::Point2d brought_down = dart_point({{"calibration", calibration_of(wires)}, {"wire_height_mm", height}});
  // First shows that the height matters: where the line of sight is 35° off the normal, 2.2 mm of
  // height moves a point by 2.2 · tan 35°, about 1.5 mm. Without this check the next one could
  // pass with the height ignored.
  EXPECT_GT(cv::norm(as_face - on_face), 0.5);
  EXPECT_LT(cv::norm(brought_down - on_face), 0.1);
  const json r = arm({{"calibration", calibration_of(wires)}, {"wire_height_mm", height}});
  EXPECT_EQ(r["wire_height_mm"], height);
  // The echo is the matrix as given, on the wires' plane, not the one brought down to the face.
  EXPECT_DOUBLE_EQ(r["calibration"][0][2].get<double>(), wires(0, 2));
  // Heights that cannot be a board's wires are not used.
  for (const double bad : {-1.0, 11.0}) EXPECT_EQ(arm({{"wire_height_mm", bad}})["wire_height_mm"], 0.0) << bad;
}

// A lens that bends the board: armed with the best homography alone, the dart lands off its
// true point; with the calibration's lens term (k1 and the ideal image's homography) it lands
// where the ideal image puts it. A lens term that cannot be one is refused.
TEST_F(MonoEngine, ArmedWithTheLensTermScoresWhereTheIdealImagePutsTheDart) {
  // The camera is nearer than in the shared scene and the dart sits about 164 mm from the centre,
  // because a radial bend grows with the distance from the image centre and would hardly show near
  // the bull.
  scene::SceneSetup setup = board_setup();
  setup.cameras = {scene::webcam({1280, 720}, 420.0, 30.0, 180.0)};
  setup.cameras[0].radial = {-0.2, 0.0};
  setup.darts[0].tip_mm = {-150.0, -66.0};
  const scene::Scene bent(setup);
  const cv::Mat empty = bent.render(0, 0), dart = bent.render(1, 0);
  const scene::SceneCamera cam = bent.camera(0, 0);
  std::vector<cv::Point2f> board, image;
  // 72 directions on three circles give 216 pairs spread from the centre to the rim, so the fit is
  // not drawn towards one part of the board.
  for (int k = 0; k < 72; ++k)
    for (const double r : {20.0, 100.0, 170.0}) {
      const cv::Point2d b(r * std::cos(k * 5.0 * M_PI / 180.0), r * std::sin(k * 5.0 * M_PI / 180.0));
      const cv::Point2d q = cam.project(b);
      board.emplace_back(static_cast<float>(b.x), static_cast<float>(b.y));
      image.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    }
  // Method 0 is a least-squares fit over all pairs with no outliers dropped. What error remains
  // comes from the bend, which a homography cannot express.
  const cv::Matx33d best(cv::findHomography(board, image, 0));
  // The fixture's k1 is on the focal length of its 60° view; the lens term's on that of a 65° view.
  const double f_true = cam.K(0, 0), f_term = 0.785 * 1280.0;
  // The bend is k1 · r² with r in focal lengths, so another focal length needs k1 times the
  // squared ratio: f_true is about 1108.5 px and f_term 1004.8, which turns -0.2 into about
  // -0.164.
  const json lens{{"k1", -0.2 * (f_term / f_true) * (f_term / f_true)}, {"board_to_image", calibration_of(cam.homography())}};
  // The calibration is the fitted homography in both runs; only the lens term differs. The
  // distance is taken to the true tip (-150, -66), hence the plus signs.
  auto error_mm = [&](json options) {
    options["calibration"] = calibration_of(best);
    const json armed = arm(options, &empty);
    EXPECT_EQ(armed.value("status", ""), "READY") << armed.dump();
    const json r = detect(dart, 1.0);
    EXPECT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
    const json& p = r["entry"]["board_xy_nominal_mm"];
    return std::hypot(p[0].get<double>() + 150.0, p[1].get<double>() + 66.0);
  };
  const double without = error_mm(json::object()), with = error_mm({{"lens", lens}});
  std::printf("[lens] dart %.2f mm off through the best homography, %.2f mm through the lens term\n", without, with);
  // Two limits: the term must gain at least 0.3 mm over the plain homography, and the point must
  // also be good in itself.
  EXPECT_LT(with, without - 0.3);
  EXPECT_LT(with, 0.6);
  EXPECT_EQ(arm({{"lens", lens}}, &empty)["lens_k1"], lens["k1"]);
  // A k1 of 0 means no bend and is accepted without a homography.
  EXPECT_EQ(arm({{"lens", {{"k1", 0.0}}}}, &empty)["lens_k1"], 0.0);

  // Refused are a term that is no object, a k1 given as text, a non-zero k1 without its
  // homography, and a homography without k1.
  for (const json& bad : {json("k1"), json{{"k1", "-0.1"}}, json{{"k1", 0.9}}, json{{"k1", -0.1}},
                          json{{"board_to_image", lens["board_to_image"]}}})
    EXPECT_EQ(arm({{"lens", bad}}, &empty).value("error", ""), "INVALID_LENS_TERM") << bad.dump();
}

// The replies are compared whole, so nothing in an arm reply may depend on the clock or on the
// round before it. The state is filled with leftovers in between to show that arming clears them.
TEST_F(MonoEngine, ArmingTwiceGivesEqualRepliesAndAClearedRound) {
  const json first = arm();
  darts_on_board(2);
  state().round = 3;
  state().event_counter = 5;
  state().takeout = true;
  state().hidden_count = 4;
  const json second = arm();
  EXPECT_EQ(first, second);
  EXPECT_EQ(state().entries, json::array());
  EXPECT_TRUE(state().dart_masks.empty());
  EXPECT_EQ(state().round, 1);
  EXPECT_EQ(state().event_counter, 0);
  EXPECT_FALSE(state().takeout);
  EXPECT_EQ(state().hidden_count, 0u);
}

// The focal length is about 1108.5 px, and over 554 mm that makes 2.0 px per mm, with the board's
// centre at the image centre (640, 360). The whole-number matrix thus fits the rendered frame.
TEST_F(MonoEngine, IntegerCalibrationIsAcceptedAndEchoed) {
  // Straight in front at 554 mm with 60° across 1280 px: close to 2 px per mm.
  scene::SceneSetup setup = board_setup();
  setup.cameras = {scene::webcam({1280, 720}, 554.0, 0.0, 180.0, 60.0)};
  setup.darts.clear();
  const cv::Mat frame = scene::Scene(setup).render(0, 0);
  const json r = arm({{"calibration", {{2, 0, 640}, {0, 2, 360}, {0, 0, 1}}}}, &frame);
  ASSERT_EQ(r.value("status", ""), "READY") << r.dump();
  EXPECT_EQ(r["calibration"], (json{{2.0, 0.0, 640.0}, {0.0, 2.0, 360.0}, {0.0, 0.0, 1.0}}));
}

TEST_F(MonoEngine, RefusalsAndWhatARefusedArmLeaves) {
  const cv::Mat blank(720, 1280, CV_8UC3, cv::Scalar(90, 90, 90));
  ASSERT_EQ(arm().value("status", ""), "READY");
  // Values that are neither the defaults nor those in the cases. A refused arm that wrote its own
  // options, or put the defaults back, would both show up.
  store_ring_radii({8, 18, 98, 108, 161, 171});
  g_miss_radius_mm.store(300.0);
  const RingRadii before = ring_radii();

  struct Case {
    json options;
    const cv::Mat* image;
    std::string error;  // a prefix of the error text
  } cases[] = {
      {{{"ring_radii", {6, 16, 96, "x", 159, 169}}, {"miss_radius_mm", 500}}, nullptr,
       "[json.exception.type_error.302] type must be number, but is string"},
      {{{"miss_radius_mm", "500"}}, nullptr, "[json.exception.type_error.302] type must be number"},
      {{{"calibration", nullptr}}, nullptr, "[json.exception.type_error.304] cannot use at() with null"},
      {{{"calibration", {{1, 0, 0}, {0, 1}}}}, nullptr, "[json.exception.out_of_range.401]"},
      {{{"calibration", {{1, 0, 0}, {0, 1, 0}, {0, "0", 1}}}}, nullptr,
       "[json.exception.type_error.302] type must be number, but is string"},
      {{{"tip_geometry", "yes"}}, nullptr, "[json.exception.type_error.302] type must be boolean, but is string"},
      {{{"miss_requires_strong", 1}}, nullptr, "[json.exception.type_error.302] type must be boolean"},
      {{{"new_dart_scale", "1"}}, nullptr, "[json.exception.type_error.302] type must be number"},
      // w = 0 on the 200-mm circle.
      {{{"calibration", {{1, 0, 0}, {0, 1, 0}, {0.005, 0, 0}}}}, nullptr, "Projection at infinity"},
      // A board without texture cannot be tracked; its ring radii and miss radius must not
      // stay behind.
      {{{"ring_radii", {6, 16, 96, 106, 159, 169}}, {"miss_radius_mm", 500}}, &blank,
       "CAMERA_REFERENCE_FEATURES_INSUFFICIENT"},
  };
  // A refused arm also ends the earlier arming: the engine was ready before the first case, and
  // detect then answers ENGINE_NOT_ARMED. Error texts are compared from their start only, since
  // the library's message goes on with details.
  for (const auto& c : cases) {
    const json r = arm(c.options, c.image);
    ASSERT_TRUE(r.contains("error")) << c.options.dump() << r.dump();
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << r["error"];
    EXPECT_FALSE(state().armed);
    EXPECT_EQ(ring_radii(), before) << c.options.dump();
    EXPECT_EQ(g_miss_radius_mm.load(), 300.0) << c.options.dump();
    EXPECT_EQ(detect(*empty_, 1.0), (json{{"error", "ENGINE_NOT_ARMED"}}));
  }
  // Goes through call(), because arm() would fill in the calibration.
  json no_calibration = {{"command", "arm"}};
  const json r = call(no_calibration, *empty_);
  EXPECT_NE(r.value("error", "").find("calibration"), std::string::npos) << r.dump();
}

TEST_F(MonoEngine, FrameChecks) {
  ASSERT_EQ(arm().value("status", ""), "READY");
  // Another resolution.
  cv::Mat small;
  cv::resize(*empty_, small, {640, 360});
  EXPECT_EQ(detect(small, 1.0).value("reason", ""), "CAMERA_RESOLUTION_CHANGED");
  const json wrong = detect(small, 1.03);
  EXPECT_EQ(wrong["status"], "CALIBRATION_REJECTED");
  // The size is checked before any stage runs, so there is no timing to report.
  EXPECT_FALSE(wrong.contains("timing"));

  // 20 % darker all over: the gain takes it back, nothing changed.
  cv::Mat darker;
  empty_->convertTo(darker, -1, 0.8);
  const json d = detect(darker, 1.06);
  EXPECT_EQ(d["status"], "READY");
  EXPECT_EQ(d["unchanged"], true);
  // 1 / 0.8 = 1.25; the tolerance leaves room for the rounding of the darkened pixels.
  EXPECT_NEAR(d["timing"]["stages_ms"]["exposure_gain"].get<double>(), 1.25, 0.02);

  // A body in front of the board.
  cv::Mat body = empty_->clone();
  cv::rectangle(body, {0, 0}, {1280, 200}, cv::Scalar(40, 60, 90), cv::FILLED);
  // Set by hand to show that a WAIT breaks a run of empty frames; without that, frames before and
  // after a body could add up to a take-out.
  state().empty_count = 1;
  const json w = detect(body, 1.09);
  EXPECT_EQ(w["status"], "WAIT");
  EXPECT_EQ(w["reason"], "LARGE_INTERACTION_OR_LIGHTING");
  EXPECT_EQ(state().empty_count, 0u);

  // A moved camera.
  scene::SceneSetup setup = board_setup();
  // With the dart gone, the bump is what sets frame 1 apart from the armed view, so the refusal
  // cannot come from a dart.
  setup.darts.clear();
  setup.effects.bumps = {{1, 0, {6.0, 3.0}, 0.4}};
  const cv::Mat moved = scene::Scene(setup).render(1, 0);
  const json m = detect(moved, 1.12);
  EXPECT_EQ(m["status"], "CALIBRATION_REJECTED");
  EXPECT_EQ(m["reason"], "CAMERA_MOVED_OR_VIEW_OBSCURED");
  EXPECT_EQ(m["camera_guard"]["ok"], false);
  EXPECT_EQ(m["round"], 1);
}

TEST_F(MonoEngine, GapRuleHandAndTakeout) {
  ASSERT_EQ(arm().value("status", ""), "READY");
  cv::Mat small;
  cv::resize(*empty_, small, {640, 360});  // a step that keeps the round as it is
  // Sets the time and epoch from which the next gap is measured. That this works with a refused
  // frame shows that both are handled before the size check.
  detect(small, 1.0, {{"epoch", 7}});
  const json removal = {{"time", 1.0}};
  // Puts back the two things a gap has to clear, since a call that clears them leaves nothing for
  // the next check.
  auto prime = [&] {
    state().pending_removal = removal;
    state().empty_count = 1;
  };
  prime();
  detect(small, 1.5, {{"epoch", 7}});
  EXPECT_EQ(state().pending_removal, removal);
  EXPECT_EQ(state().empty_count, 1u);
  // 1.5, 2.25 and 0.75 are exact in binary, so this really meets the limit: a gap of 0.75 s is
  // kept, and the 0.8 s of the next call is not.
  detect(small, 2.25, {{"epoch", 7}});  // exactly 0.75 s: kept
  EXPECT_EQ(state().pending_removal, removal);
  detect(small, 3.05, {{"epoch", 7}});
  EXPECT_TRUE(state().pending_removal.is_null());
  EXPECT_EQ(state().empty_count, 0u);
  prime();
  // Only 0.05 s later, so it is the change of epoch from 7 to 8 that clears the pending removal.
  detect(small, 3.1, {{"epoch", 8}});
  EXPECT_TRUE(state().pending_removal.is_null());
  EXPECT_EQ(state().last_epoch, 8);
  EXPECT_EQ(state().last_time, 3.1);

  // A hand with no darts: no take-out; with a dart: take-out that only the observe step ends.
  EXPECT_EQ(detect(small, 3.2, {{"epoch", 8}, {"hand_seen", true}})["engine_flags"],
            (json{{"takeout", false}, {"hand", true}, {"darts", 0}, {"hidden_pending", false}}));
  // The same hand signal now starts a take-out, because a dart is on the board. The hand flag
  // follows each request, while the take-out flag stays on after the hand has gone.
  state().entries = json::array({entry_at(1, 3.0, -101.0)});
  EXPECT_EQ(detect(small, 3.3, {{"epoch", 8}, {"hand_seen", true}})["engine_flags"]["takeout"], true);
  const json later = detect(small, 3.4, {{"epoch", 8}});
  EXPECT_EQ(later["engine_flags"]["takeout"], true);
  EXPECT_EQ(later["engine_flags"]["hand"], false);
  EXPECT_EQ(later["engine_flags"]["darts"], 1);
  EXPECT_FALSE(state().takeout == false);

  // A field of the wrong type ends the step with the JSON library's error; it is neither converted
  // nor skipped.
  EXPECT_EQ(detect(small, 3.5, {{"hand_seen", "yes"}}).value("error", "").rfind("[json.exception.type_error.302] type must be boolean", 0), 0u);
  EXPECT_EQ(detect(small, 3.6, {{"epoch", "8"}}).value("error", "").rfind("[json.exception.type_error.302] type must be number", 0), 0u);
}

TEST_F(MonoEngine, TimeDefaultsToTheClockAndProcessTimeIsMeasured) {
  double t = 100.0;
  // Each reading moves the clock on by 0.25 ms, so two readings always differ and the process time
  // comes out above zero on a machine of any speed.
  set_steady_clock_for_test([&] {
    t += 0.00025;
    return t;
  });
  ASSERT_EQ(arm().value("status", ""), "READY");
  // Built without "time", which detect() would always add, so the engine has to take the time from
  // its clock.
  json request = {{"command", "detect"}};
  const json d = call(request, *empty_);
  EXPECT_NEAR(state().last_time, 100.0, 0.01);
  EXPECT_GT(d["processMs"].get<double>(), 0.0);
  // Times are made of quarter milliseconds here, and the fraction would be lost if the engine
  // rounded to whole ones.
  EXPECT_NE(d["processMs"].get<double>(), std::floor(d["processMs"].get<double>()));
}

TEST_F(MonoEngine, EmptyBoardAfterTheDartsAreGone) {
  ASSERT_EQ(arm().value("status", ""), "READY");
  // Two darts and not three, because a full round answers ROUND_FULL instead of READY to the
  // unchanged frame below.
  darts_on_board(2);
  state().hidden_count = 2;
  // The dart frame again is unchanged; three darts make a full round.
  EXPECT_EQ(detect(*dart_, 1.0)["status"], "READY");
  // One empty frame is not believed yet: the entries stay, and the time of the first sighting is
  // kept. A single bad frame therefore cannot wipe the round.
  const json first = detect(*empty_, 1.03);
  EXPECT_EQ(first["status"], "EMPTY_PENDING") << first.dump();
  EXPECT_EQ(first["outside_noise_tolerated"], false);
  EXPECT_EQ(state().empty_candidate_time, 1.03);
  EXPECT_EQ(first["entries"].size(), 2u);
  // An unchanged frame in between starts the count again.
  EXPECT_EQ(detect(*dart_, 1.06)["unchanged"], true);
  // The count starts at one again, so the reset needs the frames at 1.09 and 1.12 in a row; the
  // one at 1.03 no longer helps.
  EXPECT_EQ(detect(*empty_, 1.09)["status"], "EMPTY_PENDING");
  const json reset = detect(*empty_, 1.12);
  EXPECT_EQ(reset["status"], "EMPTY_RESET") << reset.dump();
  // Two hidden hints were counted and never applied, and the reset says so before it sets the
  // count back to 0.
  EXPECT_EQ(reset["hidden_unresolved"], true);
  EXPECT_EQ(reset["round"], 2);
  EXPECT_EQ(reset["entries"], json::array());
  EXPECT_EQ(reset["state"]["data"]["event"], "Takeout finished");
  EXPECT_EQ(reset["engine_flags"]["darts"], 0);
  EXPECT_EQ(state().hidden_count, 0u);
  EXPECT_TRUE(state().dart_masks.empty());
  EXPECT_EQ(cv::countNonZero(state().camera.change_mask), 0);
  // The new background has a buffer of its own, so a later write to it leaves the armed reference
  // as it was.
  EXPECT_NE(state().camera.background_gray.data, state().camera.reference_gray.data);
  // The next empty frame is unchanged against the new reference.
  const json after = detect(*empty_, 1.15);
  EXPECT_EQ(after["status"], "READY");
  EXPECT_EQ(after["unchanged"], true);
  EXPECT_TRUE(after["state"].is_null());

  // Without darts a quiet change is just "READY".
  state().camera.background_gray = to_gray(*dart_);
  const json quiet = detect(*empty_, 1.18);
  EXPECT_EQ(quiet["status"], "READY");
  EXPECT_FALSE(quiet.contains("unchanged"));
}

TEST_F(MonoEngine, FullRoundAndTheReportOfANewChange) {
  ASSERT_EQ(arm().value("status", ""), "READY");
  // Three entries with the same picture as the background: the frame is still marked unchanged,
  // but the full round decides the status.
  darts_on_board(3);
  const json full = detect(*dart_, 1.0);
  EXPECT_EQ(full["status"], "ROUND_FULL");
  EXPECT_EQ(full["unchanged"], true);
  // A new dart on an empty board reaches the new-dart evaluation, whose report carries the
  // whole diagnostics and every stage.
  ASSERT_EQ(arm().value("status", ""), "READY");
  const json d = detect(*dart_, 2.0);
  for (const char* key : {"decision", "bouncer", "camera_guard", "diagnostics", "timing"})
    EXPECT_TRUE(d.contains(key)) << key << d.dump();
  EXPECT_EQ(d["bouncer"]["rejected"], false);
  // Seven stages against the two of an unchanged frame; a stage that is renamed or left out of the
  // report shows up here.
  for (const char* stage : {"exposure_gain", "event_difference", "camera_guard", "masks", "points_and_axes",
                            "candidates", "election"})
    EXPECT_TRUE(d["timing"]["stages_ms"].contains(stage)) << stage;
}

// The tip rule is global and could carry over from one step to the next. It is overwritten before
// each call, so the value read afterwards has to come from the step itself, on success as on
// error.
TEST_F(MonoEngine, TipRuleIsLowestRowAfterEveryStep) {
  ASSERT_EQ(arm().value("status", ""), "READY");
  g_tip_mode.store(5);
  detect(*empty_, 1.0);
  EXPECT_EQ(g_tip_mode.load(), kTipModeLowestRow);
  // A scale that cannot be measured ends the step with an error; the rule is restored too.
  state().camera.board_to_image = {{{{1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 1}}}};
  g_tip_mode.store(5);
  EXPECT_EQ(detect(*dart_, 1.03), (json{{"error", "INVALID_DETECTION_SCALE"}}));
  EXPECT_EQ(g_tip_mode.load(), kTipModeLowestRow);
}

}  // namespace
}  // namespace arwk

namespace arwk {
namespace {

// A minute of an empty board at 30 frames a second, frame by frame through the C
// interface, with sensor noise, flicker, a slow exposure drift, defocus and JPEG: every
// reply is a "READY" and none is an error.
TEST(MonoEngineEmptyBoard, AMinuteOfNoiseFlickerAndDrift) {
  scene::SceneSetup setup;
  setup.name = "empty_minute";
  setup.cameras = {scene::webcam({640, 360}, 700.0, 35.0, 180.0)};
  setup.effects = scene::Effects::webcam();
  setup.effects.flicker = 0.01;
  setup.effects.exposure_drift = 0.03;
  setup.effects.noise_sigma = 3.0;
  setup.fps = 30.0;
  // 1800 frames at 30 a second make the minute. Frame 0 arms the engine and frames 1 to 1799 are
  // detected, hence the 1799 expected at the end.
  setup.frame_count = 1800;
  setup.seed = 7;
  const scene::Scene scene(std::move(setup));

  ArwkEngine* engine = arwk_create();
  cv::Mat frame = scene.render(0, 0);
  json request = {{"command", "arm"},
                  {"calibration", calibration_of(scene.homography(0, 0))},
                  {"images", json::array({descriptor(frame)})}};
  const json armed = json::parse(arwk_call(engine, request.dump().c_str()));
  ASSERT_EQ(armed.value("status", ""), "READY") << armed.dump();

  std::map<std::string, int> statuses;
  request["command"] = "detect";
  for (int i = 1; i < scene.frame_count(); ++i) {
    frame = scene.render(i, 0);
    // Assigning a new render can give `frame` another buffer, so the descriptor is built again for
    // each one.
    request["images"] = json::array({descriptor(frame)});
    // Steps of 1/30 s stay far below the 0.75 s gap that would clear pending counts, so a false
    // run of changes could build up here if there were one.
    request["time"] = i / 30.0;
    const json reply = json::parse(arwk_call(engine, request.dump().c_str()));
    ASSERT_FALSE(reply.contains("error")) << i << " " << reply.dump();
    ++statuses[reply.value("status", "")];
    ASSERT_EQ(reply["entries"], json::array()) << i;
  }
  arwk_destroy(engine);
  // Counts every status, so a failure prints which others came and how often.
  EXPECT_EQ(statuses["READY"], 1799) << json(statuses).dump();
}

}  // namespace
}  // namespace arwk
