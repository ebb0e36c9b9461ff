/*
 * Checks how the bridge finds and undoes a camera movement between a reference frame and a later
 * one. The scenes are rendered with a known shift, so the fitted homography can be compared with
 * the true motion. A test takes the reference from frame 0, registers frame 1 and reads the
 * outcome from the JSON record and the returned image. Later tests check that the board view uses
 * the registration while armed, and that unusable sizes are rejected both directly and through
 * session requests.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "session/preview.h"
#include "session/session.h"

#include "gate_scene.h"

namespace {

using gate_scene::json;
using gate_scene::Rendered;
namespace as = arwk::scene;

// The empty board, knocked by shift_px at frame 1 (no roll).
Rendered& knocked(cv::Point2d shift_px) {
  // Scenes are kept for the life of the process, one for each shift, so tests asking for the same
  // shift share one. The map owns them through unique_ptr and drops none, so returned references
  // stay valid; the mutex guards lookup and creation.
  static std::mutex mutex;
  static std::map<std::pair<double, double>, std::unique_ptr<Rendered>> all;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = all[{shift_px.x, shift_px.y}];
  if (!slot) {
    as::SceneSetup setup = as::make_sequence("empty");
    setup.frame_count = 2;
    // Without a shift no bump is added, so frame 1 is seen from the same camera position as frame
    // 0.
    if (shift_px != cv::Point2d()) setup.effects.bumps = {{1, 0, shift_px, 0.0}};
    slot = std::make_unique<Rendered>(setup);
  }
  return *slot;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is reset before the bridge exists, so nothing from an earlier test reaches the
    // new bridge.
    scripted::reset();
    bridge = std::make_unique<arwk::EngineBridge>(scripted::api());
  }
  // The reference taken as an arm takes it, on frame 0 with the scene's calibration.
  void reference(Rendered& r) {
    bridge->calibration = r.h(0);
    bridge->reset_registration(r.frame(0));
  }
  std::unique_ptr<arwk::EngineBridge> bridge;
};

// Largest distance on the 225-mm circle between where two homographies send a reference pixel.
double largest_gap(const cv::Matx33d& a, const cv::Matx33d& b, const cv::Matx33d& board_to_reference) {
  double gap = 0.0;
  for (const auto& [x, y] : arwk::circle_points(225.0, 36)) {
    // p is left in homogeneous form, since its scale cancels in the divisions below. If a sends a
    // point to (100, 50) and b to (100.3, 50.4), the gap is hypot(0.3, 0.4) = 0.5 px.
    const cv::Vec3d p = board_to_reference * cv::Vec3d(x, y, 1.0);
    const cv::Vec3d u = a * p, v = b * p;
    gap = std::max(gap, std::hypot(u[0] / u[2] - v[0] / v[2], u[1] / u[2] - v[1] / v[2]));
  }
  return gap;
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  // Only the first channel is averaged, which is blue for a BGR image. Both images must have the
  // same size and type.
  return cv::mean(d)[0];
}

TEST_F(Registration, WithoutAReferenceOrOnABlankBoardTooFewFeatures) {
  auto& r = knocked({2.5, 1.5});
  json record;
  const cv::Mat& frame = r.frame(1);
  // Equal data pointers mean that the input image itself came back, not a warped or copied one.
  EXPECT_EQ(bridge->register_frame(frame, record).data, frame.data);
  EXPECT_EQ(record, json::parse(R"({"applied":false,"reason":"TOO_FEW_BOARD_FEATURES"})"));
  // A uniform image offers no corners, so the reference ends up with too few features to register
  // anything, even a good frame.
  bridge->reset_registration(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(90, 100, 110)));
  EXPECT_LT(bridge->reference_features.size(), 30u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(bridge->register_frame(r.frame(k), record).data, r.frame(k).data);
    EXPECT_EQ(record, json::parse(R"({"applied":false,"reason":"TOO_FEW_BOARD_FEATURES"})"));
  }
  // A frame of another resolution than the reference's.
  reference(r);
  cv::Mat small;
  cv::resize(frame, small, {640, 360});
  bridge->register_frame(small, record);
  EXPECT_EQ(record, json::parse(R"({"applied":false,"reason":"OFF"})"));
}

TEST_F(Registration, SteadySmallShiftAndTooLargeAShift) {
  struct Case {
    cv::Point2d shift;
    const char* reason;  // nullptr: applied
    double median_shift_px;
  };
  // The expected medians are the lengths of the shifts: hypot(2.5, 1.5) = 2.92, hypot(-2, 2) =
  // 2.83 and hypot(45, 10) = 46.1.
  for (const Case& c : {Case{{0.0, 0.0}, "STEADY", 0.0}, Case{{2.5, 1.5}, nullptr, 2.9}, Case{{-2.0, 2.0}, nullptr, 2.8},
                        Case{{45.0, 10.0}, "SHIFT_TOO_LARGE", 46.0}}) {
    SCOPED_TRACE(testing::Message() << c.shift);
    auto& r = knocked(c.shift);
    reference(r);
    ASSERT_GE(bridge->reference_features.size(), 200u);
    json record;
    const cv::Mat& frame = r.frame(1);
    const cv::Mat out = bridge->register_frame(frame, record);
    EXPECT_EQ(record["applied"], c.reason == nullptr);
    if (c.reason != nullptr) {
      EXPECT_EQ(record["reason"], c.reason);
      EXPECT_EQ(out.data, frame.data);
    } else {
      EXPECT_FALSE(record.contains("reason"));
    }
    EXPECT_EQ(record["features"], bridge->reference_features.size());
    EXPECT_GE(record["inliers"].get<std::size_t>(), 100u);
    // The median of the features' own shifts; under perspective it varies with where they lie.
    EXPECT_NEAR(record["median_shift_px"].get<double>(), c.median_shift_px, 0.3 + 0.04 * c.median_shift_px);
    EXPECT_LT(record["residual_px"].get<double>(), 0.75);
    // The fit is the camera's true motion, and it is what the bridge keeps.
    const cv::Matx33d h0 = r.scene().homography(0, 0), h1 = r.scene().homography(1, 0);
    const cv::Matx33d fit = arwk::to_matx(arwk::matrix3_from_json(record["h"]));
    // h0.inv() takes a reference pixel to the board and h1 takes it on to the knocked frame, so
    // the product is the true motion between the two images. The fit may differ from it by less
    // than half a pixel on the circle.
    EXPECT_LT(largest_gap(fit, h1 * h0.inv(), h0), 0.5);
    // This holds for every case, so the bridge stores the fit even when the shift is reported as
    // steady or too large and the image is not corrected.
    EXPECT_EQ(arwk::matrix3_to_json(bridge->registration), record["h"]);
    if (c.reason == nullptr) {
      // Warped back, the board lies where it lay at arm.
      cv::Mat board(frame.size(), CV_8UC1, cv::Scalar(0));
      const arwk::Point2d bull = arwk::project_point(r.h(0), 0, 0);
      // The mask limits the comparison to 200 px around the bull, so the surroundings and the
      // borders left by warping do not count.
      cv::circle(board, cv::Point(static_cast<int>(bull.first), static_cast<int>(bull.second)), 200, cv::Scalar(255),
                 cv::FILLED);
      cv::Mat before, after, reference_gray = arwk::to_gray(r.frame(0));
      cv::absdiff(arwk::to_gray(frame), reference_gray, before);
      cv::absdiff(arwk::to_gray(out), reference_gray, after);
      EXPECT_LT(cv::mean(after, board)[0], 0.4 * cv::mean(before, board)[0]);
      json again;
      // Registering the corrected image against the same reference must find no movement worth
      // correcting, which shows that the warp went in the right direction.
      bridge->register_frame(out, again);
      EXPECT_EQ(again["reason"], "STEADY") << again;
    }
  }
}

TEST_F(Registration, CoveredCameraFindsNoConsistentMotionAndKeepsTheRegistration) {
  auto& r = knocked({2.5, 1.5});
  reference(r);
  json record;
  bridge->register_frame(r.frame(1), record);
  const json kept = arwk::matrix3_to_json(bridge->registration);
  // The reference is good here and the new frame is blank, so the failure is reported as too few
  // inliers, not too few board features. The earlier registration must survive, or one covered
  // frame would lose the correction.
  for (int level : {0, 90, 200}) {
    const cv::Mat covered(720, 1280, CV_8UC3, cv::Scalar::all(level));
    EXPECT_EQ(bridge->register_frame(covered, record).data, covered.data);
    EXPECT_EQ(record["reason"], "TOO_FEW_INLIERS") << record;
    EXPECT_LT(record["inliers"].get<std::size_t>(), 20u);
    EXPECT_FALSE(record.contains("h"));
    EXPECT_EQ(arwk::matrix3_to_json(bridge->registration), kept);
  }
}

TEST(MedianOf, UpperMiddleForAnEvenCount) {
  EXPECT_EQ(arwk::median_of({3.0, 1.0, 2.0}), 2.0);
  // Sorted, the values are 1, 2, 3, 4; the result is the element at index 4 / 2 = 2, which is 3,
  // and not the average 2.5.
  EXPECT_EQ(arwk::median_of({4.0, 1.0, 3.0, 2.0}), 3.0);
}

TEST_F(Registration, BoardViewFollowsTheRegistrationOnlyWhileArmed) {
  auto& r = knocked({2.5, 1.5});
  EXPECT_TRUE(bridge->board_view(r.h(0), 400, 225.0).empty());  // no frame yet
  bridge->detect_step(r.frame(0), 1.0);
  const cv::Mat at_arm = bridge->board_view(r.h(0), 400, 225.0);
  ASSERT_EQ(at_arm.size(), cv::Size(400, 400));
  EXPECT_EQ(at_arm.type(), CV_8UC3);
  reference(r);
  // This makes the knocked frame the one that board_view draws from; register_frame below supplies
  // the motion that belongs to it.
  bridge->detect_step(r.frame(1), 2.0);
  json record;
  bridge->register_frame(r.frame(1), record);
  ASSERT_EQ(record["applied"], true);
  // The same frame and calibration are drawn twice and only the armed flag differs. Unarmed, the
  // view shows the board displaced by the knock; armed, it must come at least twice as close to
  // the view taken before it.
  const cv::Mat unarmed = bridge->board_view(r.h(0), 400, 225.0);
  bridge->armed = true;
  const cv::Mat armed = bridge->board_view(r.h(0), 400, 225.0);
  bridge->armed = false;
  EXPECT_LT(mean_difference(armed, at_arm), 0.5 * mean_difference(unarmed, at_arm));
}

TEST_F(Registration, BoardViewRefusesUnusableSizes) {
  auto& r = knocked({0.0, 0.0});
  bridge->detect_step(r.frame(0), 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    int size;
    double radius;
    const char* error;
  };
  // NaN needs a check of its own kind, because a comparison such as radius <= 0 is false for it.
  // Infinity and 1e6 test the upper side of the radius.
  for (const Case& c : {Case{0, 225, "BOARD_VIEW_SIZE_INVALID"}, Case{-3, 225, "BOARD_VIEW_SIZE_INVALID"},
                        Case{8193, 225, "BOARD_VIEW_SIZE_INVALID"}, Case{400, 0, "BOARD_VIEW_RADIUS_INVALID"},
                        Case{400, -10, "BOARD_VIEW_RADIUS_INVALID"}, Case{400, nan, "BOARD_VIEW_RADIUS_INVALID"},
                        Case{400, inf, "BOARD_VIEW_RADIUS_INVALID"}, Case{400, 1e6, "BOARD_VIEW_RADIUS_INVALID"}}) {
    try {
      bridge->board_view(r.h(0), c.size, c.radius);
      // Reached only if board_view returned, so a missing exception counts as a failure too.
      ADD_FAILURE() << c.size << " " << c.radius;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.error) << c.size << " " << c.radius;
    }
  }
  // One pixel and a radius of 1000 mm are unusual but valid, so the limits must not be drawn
  // tighter than this.
  EXPECT_EQ(bridge->board_view(r.h(0), 1, 1000.0).size(), cv::Size(1, 1));
}

// Preview and snapshot requests reach the same board view and its checks.
TEST(BoardViewRequests, SizesFromRequestsAreCheckedFirst) {
  scripted::reset();
  arwk::Session session(scripted::api());
  auto& r = knocked({0.0, 0.0});
  // The bridge needs a frame of its own, as board_view returns an empty image before the first
  // detect step.
  session.bridge.detect_step(r.frame(0), 1.0);
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    session.current_frame = r.frame(0);
  }
  const json h = arwk::matrix3_to_json(r.h(0));
  // 1e15 does not fit an int, so the size has to be checked before it is narrowed.
  const std::vector<std::pair<json, const char*>> jpeg = {
      {{{"size", 0}}, "BOARD_VIEW_SIZE_INVALID"},
      {{{"size", -1}}, "BOARD_VIEW_SIZE_INVALID"},
      {{{"size", 1e15}}, "BOARD_VIEW_SIZE_INVALID"},
      {{{"radius_mm", 0}}, "BOARD_VIEW_RADIUS_INVALID"},
      {{{"radius_mm", -255.0}}, "BOARD_VIEW_RADIUS_INVALID"},
  };
  // The pair is copied, so the view and homography can be added while the table stays const.
  for (auto [request, error] : jpeg) {
    request["view"] = "board";
    request["h"] = h;
    try {
      arwk::encode_jpeg_snapshot(session, request);
      ADD_FAILURE() << request;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), error) << request;
    }
  }
  const std::vector<std::uint8_t> bytes = arwk::encode_jpeg_snapshot(session, {{"view", "board"}, {"h", h}, {"size", 64}});
  EXPECT_EQ(cv::imdecode(bytes, cv::IMREAD_COLOR).size(), cv::Size(64, 64));
  std::vector<std::uint8_t> pixels(64 * 64 * 4);
  std::uint32_t w = 0, ht = 0;
  std::uint64_t n = 0;
  // A bad radius reaches the caller as an exception instead of a return value of 0, and the width
  // is left untouched.
  EXPECT_THROW(arwk::render_preview(session, {{"view", "board"}, {"h", h}, {"radius_mm", 0}}, pixels.data(), pixels.size(),
                                    &w, &ht, &n),
               std::invalid_argument);
  EXPECT_EQ(w, 0u);
}

}  // namespace
