/*
 * Compares the homography-based view geometry with a synthetic pinhole camera whose rotation,
 * position and focal length are known, so the expected answers come from the camera rather than
 * from the code under test. tilted_view builds such a camera, its homography and calibration go
 * into the functions, and its true vanishing point or viewing angle is the reference. Vanishing
 * points are homogeneous, so they are compared up to a positive scale, and (0, 0, 0) stands for
 * "unknown". Other cases use small hand-made matrices with results that can be worked out on
 * paper. The last test reads photograph data from disk and is skipped when it is absent.
 */
#include "observation/view_geometry.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

using arwk::json;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A pinhole camera looking at the board plane: H = K [r1 r2 t], board mm to pixels.
struct PinholeView {
  // Intrinsics in pixels, with the principal point that tilted_view puts at the image centre.
  cv::Matx33d k;
  // Rotation from board to camera axes; its third column is the board's normal.
  cv::Matx33d r;
  // The board's origin in camera coordinates, in mm, so it also points from the camera centre to
  // the board.
  cv::Vec3d t;

  arwk::Matrix3 homography() const {
    // Points on the board have z = 0, so the third column of r drops out and t takes its place as
    // the homogeneous column.
    cv::Matx33d h;
    for (int i = 0; i < 3; ++i) {
      h(i, 0) = r(i, 0);
      h(i, 1) = r(i, 1);
      h(i, 2) = t[i];
    }
    return arwk::from_matx(k * h);
  }
  // K times the plane normal turned towards the camera centre.
  cv::Vec3d true_vanishing_point() const {
    // t runs from the camera to the board, so a normal with a positive dot product points away
    // from the camera and has to be flipped.
    cv::Vec3d n(r(0, 2), r(1, 2), r(2, 2));
    if (n.dot(t) > 0) n = -n;
    return k * n;
  }
  // K is written row by row as nine numbers: index 0 is fx, 4 is fy, 2 and 5 are the principal
  // point. The tests below damage entries by these indices.
  json calibration() const {
    return {{"ok", true},
            {"K", {k(0, 0), k(0, 1), k(0, 2), k(1, 0), k(1, 1), k(1, 2), k(2, 0), k(2, 1), k(2, 2)}}};
  }
};

// Camera 600 mm in front of the board, tilted about the board's x axis.
PinholeView tilted_view(double tilt_deg, double focal = 900.0, cv::Size image = {1280, 720}) {
  PinholeView v;
  v.k = cv::Matx33d(focal, 0, image.width / 2.0, 0, focal, image.height / 2.0, 0, 0, 1);
  cv::Matx33d rot;
  // The fixed 0.15 rad (about 8.6 degrees) in the second component keeps the view oblique even at
  // a tilt of 0.
  cv::Rodrigues(cv::Vec3d(tilt_deg * M_PI / 180.0, 0.15, 0.0), rot);
  v.r = rot;
  v.t = cv::Vec3d(10, -20, 600);
  return v;
}

// Takes the free scale from W, or from X when the expected point lies at infinity and W is near 0.
// A negative scale is the same image point but the opposite normal, hence the sign check. The
// tolerance grows with the component, since these reach hundreds of pixels. ASSERT_TRUE leaves
// only this helper, not the calling test.
void expect_same_direction(const arwk::NormalVanishingPoint& got, const cv::Vec3d& want) {
  const double scale = std::abs(want[2]) > 1e-9 ? got[2] / want[2] : got[0] / want[0];
  ASSERT_TRUE(std::isfinite(scale));
  EXPECT_GT(scale, 0.0) << "the normal must point towards the camera";
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i] * scale, 1e-6 * (1 + std::abs(want[i])));
}

// Exact zeros are meant: a NaN component compares unequal, so a NaN result does not pass as
// unknown.
bool unknown(const arwk::NormalVanishingPoint& vp) {
  return vp[0] == 0.0 && vp[1] == 0.0 && vp[2] == 0.0;
}

// The expected sizes follow height / 400, rounded and never below 1: at 320 px the factor is 0.8,
// so 10 gives 8 and 3 gives 2.4, thus 2, while 0 is lifted to 1. At 800 px the factor is 2.
TEST(DetectionScale, ScalesPixelSizesToTheBoard) {
  const arwk::DetectionScale s(320.0);
  EXPECT_EQ(s.height_px, 320.0);
  EXPECT_EQ(s.scaled_px(10), 8);
  EXPECT_EQ(s.scaled_px(1), 1);
  EXPECT_EQ(s.scaled_px(40), 32);
  EXPECT_EQ(s.scaled_px(3), 2);
  EXPECT_EQ(s.scaled_px(0), 1);
  EXPECT_EQ(arwk::DetectionScale(800.0).scaled_px(10), 20);
}

// Construction itself must throw, so no scale object with an unusable height can exist. Negative
// zero is listed because it compares equal to 0 and must be refused like it.
TEST(DetectionScale, RefusesNonPositiveOrNonFiniteHeights) {
  for (const double h : {0.0, -1.0, -0.0, kNaN, kInf, -kInf}) {
    try {
      arwk::DetectionScale s(h);
      ADD_FAILURE() << "accepted " << h;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "INVALID_DETECTION_SCALE");
    }
  }
}

// The measured circle has a radius of 170 mm: at 2 px per mm its height is 340 * 2 = 680 px. In
// the squashed view only the vertical scale of 0.5 counts, giving 170 px.
TEST(BoardImageHeight, MeasuresTheProjectedCircle) {
  const arwk::Matrix3 straight{{{2, 0, 640}, {0, 2, 360}, {0, 0, 1}}};
  EXPECT_NEAR(arwk::board_image_height_px(straight), 680.0, 1e-9);
  const arwk::Matrix3 squashed{{{2, 0, 640}, {0, 0.5, 360}, {0, 0, 1}}};
  EXPECT_NEAR(arwk::board_image_height_px(squashed), 170.0, 1e-9);
  // A tilted view: compare with the circle drawn through the same homography.
  const PinholeView view = tilted_view(35);
  const arwk::Matrix3 h = view.homography();
  // Samples the circle every 0.1 degrees. The step misses the true extremes by far less than the
  // 0.05 px allowed below.
  double lo = 1e30, hi = -1e30;
  for (int i = 0; i < 3600; ++i) {
    const auto p = arwk::project_point(h, 170 * std::cos(i * M_PI / 1800), 170 * std::sin(i * M_PI / 1800));
    lo = std::min(lo, p.second);
    hi = std::max(hi, p.second);
  }
  EXPECT_NEAR(arwk::board_image_height_px(h), hi - lo, 0.05);
}

// The circle's height is unbounded here, so an error is expected instead of a huge or infinite
// number.
TEST(BoardImageHeight, RefusesCircleThroughInfinity) {
  // W = 1 − x/170 vanishes at the circle point (170, 0).
  const arwk::Matrix3 h{{{1, 0, 0}, {0, 1, 0}, {-1.0 / 170, 0, 1}}};
  try {
    arwk::board_image_height_px(h);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Projection at infinity");
  }
}

// The matrix maps source to output, the opposite of reading it as an output-to-source lookup. A
// swapped direction would put the marked pixel at (4, 1) instead of (10, 9). Note that at() takes
// the row first.
TEST(WarpToView, ForwardMapWithZeroOutside) {
  cv::Mat image(40, 60, CV_8UC3, cv::Scalar(10, 20, 30));
  image.at<cv::Vec3b>(5, 7) = cv::Vec3b(200, 100, 50);
  const arwk::Matrix3 shift{{{1, 0, 3}, {0, 1, 4}, {0, 0, 1}}};
  const cv::Mat out = arwk::warp_to_view(image, shift, {30, 20}, cv::INTER_NEAREST);
  ASSERT_EQ(out.size(), cv::Size(30, 20));
  ASSERT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(out.at<cv::Vec3b>(9, 10), cv::Vec3b(200, 100, 50));  // source (7, 5) moved by (3, 4)
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));        // no source pixel there
  EXPECT_EQ(out.at<cv::Vec3b>(19, 29), cv::Vec3b(10, 20, 30));

  const arwk::Matrix3 half{{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 1}}};
  cv::Mat ramp(2, 4, CV_8UC1);
  for (int x = 0; x < 4; ++x) ramp.col(x).setTo(x * 80);
  // Doubling puts output x = 1 at source x = 0.5, which linear interpolation reads as 40.
  const cv::Mat up = arwk::warp_to_view(ramp, {{{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}}, {8, 4}, cv::INTER_LINEAR);
  EXPECT_EQ(up.at<uint8_t>(0, 1), 40);  // halfway between 0 and 80
  // Halving makes output x = 1 read source x = 2, whose value is 2 * 80 = 160.
  EXPECT_EQ(arwk::warp_to_view(ramp, half, {2, 1}, cv::INTER_NEAREST).at<uint8_t>(0, 1), 160);
}

// Tilts of both signs are covered, since the normal must come out facing the camera whichever way
// the board leans.
TEST(NormalVanishingPoint, FromCalibrationMatchesTheCamera) {
  for (const double tilt : {-40.0, 20.0, 55.0}) {
    const PinholeView view = tilted_view(tilt);
    const auto vp = arwk::board_normal_vanishing_point(view.homography(), view.calibration());
    expect_same_direction(vp, view.true_vanishing_point());
    // The homography's scale and sign do not matter.
    arwk::Matrix3 scaled = view.homography();
    for (auto& row : scaled)
      for (double& v : row) v *= -3.5;
    // Compared component by component with no free scale, so neither the length nor the sign of
    // the result may depend on the factor -3.5.
    const auto vp2 = arwk::board_normal_vanishing_point(scaled, view.calibration());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(vp2[i], vp[i], 1e-6 * (1 + std::abs(vp[i])));
  }
}

TEST(NormalVanishingPoint, UnknownForUnfitCalibrations) {
  const PinholeView view = tilted_view(30);
  const arwk::Matrix3 h = view.homography();
  // Returns a fresh copy of the good calibration with one key replaced, so each case below has a
  // single defect.
  auto with = [&](const std::string& key, json value) {
    json c = view.calibration();
    c[key] = std::move(value);
    return c;
  };
  json k8 = view.calibration()["K"];
  k8.erase(8);
  json k_text = view.calibration()["K"];
  k_text[4] = "900";
  json k_fx0 = view.calibration()["K"];
  k_fx0[0] = 0;
  json k_fy_neg = view.calibration()["K"];
  k_fy_neg[4] = -900;
  json k_nan = view.calibration()["K"];
  k_nan[2] = kNaN;
  json k_singular = view.calibration()["K"];
  // A zero in the last place empties K's bottom row, which makes K impossible to invert.
  k_singular[8] = 0;
  json no_ok = view.calibration();
  no_ok.erase("ok");
  const std::vector<std::pair<std::string, json>> cases{
      {"ok_false", with("ok", false)},   {"ok_text", with("ok", "true")},
      {"no_ok", no_ok},                  {"k_eight", with("K", k8)},
      {"k_text", with("K", k_text)},     {"k_fx_zero", with("K", k_fx0)},
      {"k_fy_negative", with("K", k_fy_neg)}, {"k_nan", with("K", k_nan)},
      {"k_singular", with("K", k_singular)},  {"k_object", with("K", json::object())},
      {"not_object", json::array({1, 2})},    {"null", json()},
  };
  // Bad input of these kinds must give the unknown value, not an exception: a throw here would
  // fail the test.
  for (const auto& [name, calibration] : cases)
    EXPECT_TRUE(unknown(arwk::board_normal_vanishing_point(h, calibration))) << name;

  arwk::Matrix3 inf_h = h;
  inf_h[0][1] = kInf;
  EXPECT_TRUE(unknown(arwk::board_normal_vanishing_point(inf_h, view.calibration())));
  // The wrong focal length makes the columns of K⁻¹H unequal: not a rotation.
  json wrong_k = view.calibration();
  // The true focal length is 900. Halving only fx doubles the x components of K⁻¹H, so its first
  // two columns no longer have matching lengths.
  wrong_k["K"][0] = 450.0;
  EXPECT_TRUE(unknown(arwk::board_normal_vanishing_point(h, wrong_k)));
  // A sheared board: the columns are far from perpendicular.
  arwk::Matrix3 sheared = arwk::from_matx(view.k * cv::Matx33d(1, 0.6, 10, 0, 1, -20, 0, 0, 600));
  EXPECT_TRUE(unknown(arwk::board_normal_vanishing_point(sheared, view.calibration())));
  // The board plane through the camera centre (t = 0).
  PinholeView through = view;
  // With t = 0 the homography's third column is zero and the matrix is singular.
  through.t = cv::Vec3d(0, 0, 0);
  EXPECT_TRUE(unknown(arwk::board_normal_vanishing_point(through.homography(), view.calibration())));
}

// Only the homography and the image size are passed in, so the focal length of 1100 px has to be
// recovered from the perspective. The image size matters because the synthetic principal point
// lies at its centre.
TEST(NormalVanishingPoint, EstimatedCameraFindsTheFocalLength) {
  for (const double tilt : {25.0, -45.0}) {
    const PinholeView view = tilted_view(tilt, 1100.0);
    const auto vp = arwk::estimate_camera_from_homography(view.homography(), {1280, 720});
    expect_same_direction(vp, view.true_vanishing_point());
  }
}

TEST(NormalVanishingPoint, EstimateUnknownWithoutEvidence) {
  const PinholeView view = tilted_view(30);
  // Seen straight on: no perspective row, no focal length candidate.
  const arwk::Matrix3 straight{{{2, 0, 640}, {0, 2, 360}, {0, 0, 1}}};
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(straight, {1280, 720})));
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(view.homography(), {0, 720})));
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(view.homography(), {1280, 0})));
  // The second column is twice the first, so this matrix flattens the board to a line.
  const arwk::Matrix3 singular{{{1, 2, 3}, {2, 4, 6}, {0.001, 0.002, 1}}};
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(singular, {1280, 720})));
  arwk::Matrix3 nan_h = view.homography();
  nan_h[2][0] = kNaN;
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(nan_h, {1280, 720})));
  // Focal lengths below 0.3 × the width (192 px for 640) are not believed.
  const PinholeView wide = tilted_view(30, 150.0, {640, 360});
  EXPECT_TRUE(unknown(arwk::estimate_camera_from_homography(wide.homography(), {640, 360})));
  // The same tilt with 200 px, just above the 192 px limit, is accepted. This shows that the
  // limit, not the small image, causes the refusal above.
  const PinholeView fitting = tilted_view(30, 200.0, {640, 360});
  EXPECT_FALSE(unknown(arwk::estimate_camera_from_homography(fitting.homography(), {640, 360})));
}

// The direction leads from the vanishing point through the given point and onwards. For a point at
// infinity it is the reverse of (X, Y), whatever the position: (0, -1, 0) gives (0, 1). For (300,
// 400, 1) seen from the origin it is (-300, -400) / 500.
TEST(DirectionFromVanishingPoint, UnitTowardsThePoint) {
  for (const arwk::Point2d& p : {arwk::Point2d{0, 0}, arwk::Point2d{640, 360}, arwk::Point2d{-5, 1e4}}) {
    const auto d = arwk::direction_from_vanishing_point({0, -1, 0}, p);
    EXPECT_DOUBLE_EQ(d.first, 0.0);
    EXPECT_DOUBLE_EQ(d.second, 1.0);
  }
  const auto d = arwk::direction_from_vanishing_point({300, 400, 1}, {0, 0});
  EXPECT_DOUBLE_EQ(d.first, -0.6);
  EXPECT_DOUBLE_EQ(d.second, -0.8);
  // At the vanishing point itself no direction is defined, and the zero vector says so.
  const auto at_point = arwk::direction_from_vanishing_point({10, 20, 1}, {10, 20});
  EXPECT_EQ(at_point, arwk::Point2d(0, 0));
  const auto unknown_vp = arwk::direction_from_vanishing_point({0, 0, 0}, {10, 20});
  EXPECT_EQ(unknown_vp, arwk::Point2d(0, 0));
  // Squaring components of this size overflows a double, so the length has to be formed without
  // plain squares.
  const auto huge = arwk::direction_from_vanishing_point({-3e307, -4e307, 0}, {1, 1});
  EXPECT_NEAR(huge.first, 0.6, 1e-12);
  EXPECT_NEAR(huge.second, 0.8, 1e-12);
  const auto nan = arwk::direction_from_vanishing_point({kNaN, 0, 1}, {1, 1});
  EXPECT_EQ(nan, arwk::Point2d(0, 0));
}

}  // namespace

namespace {

// The same view with the board plane moved height_mm towards the camera (the wires' plane).
arwk::Matrix3 raised_homography(const PinholeView& v, double height_mm) {
  cv::Vec3d n(v.r(0, 2), v.r(1, 2), v.r(2, 2));
  if (n.dot(v.t) > 0) n = -n;
  PinholeView raised = v;
  // Only t changes: a parallel plane has the same rotation, and n has unit length, so height_mm is
  // a true distance.
  raised.t = v.t + height_mm * n;
  return raised.homography();
}

// The worst distance between the two projections, sampled at the centre and on three circles up to
// 170 mm, every 22.5 degrees. Taking the maximum keeps an error at the rim from being averaged
// away.
double largest_gap_px(const arwk::Matrix3& a, const arwk::Matrix3& b) {
  double worst = 0.0;
  for (double r : {0.0, 60.0, 120.0, 170.0})
    for (int k = 0; k < 16; ++k) {
      const double x = r * std::cos(k * M_PI / 8), y = r * std::sin(k * M_PI / 8);
      const arwk::Point2d p = arwk::project_point(a, x, y), q = arwk::project_point(b, x, y);
      worst = std::max(worst, std::hypot(p.first - q.first, p.second - q.second));
    }
  return worst;
}

}  // namespace

TEST(BoardViewAngle, FromTheForeshortening) {
  for (const double tilt : {0.0, 25.0, 50.0, -60.0}) {
    SCOPED_TRACE(tilt);
    const PinholeView view = tilted_view(tilt);
    const arwk::Matrix3 h = view.homography();
    const arwk::Point2d centre = arwk::project_point(h, 0.0, 0.0);
    const cv::Vec3d n(view.r(0, 2), view.r(1, 2), view.r(2, 2));
    // The angle between the plane's normal and the line from the camera to the board's centre. The
    // absolute value makes the normal's sign irrelevant.
    const double truth = std::acos(std::abs(n.dot(view.t)) / cv::norm(view.t)) * 180.0 / M_PI;
    // The function takes the image-to-board matrix, hence the inversion, and the centre in image
    // pixels.
    EXPECT_NEAR(arwk::board_view_angle_deg(arwk::invert_or_zero(h), centre), truth, 2.0);
  }
  const arwk::Matrix3 zero{};
  EXPECT_TRUE(std::isnan(arwk::board_view_angle_deg(zero, {10, 10})));
  EXPECT_TRUE(std::isnan(arwk::view_angle_at(tilted_view(20).homography(), {})));
}

// A calibration on the wires' plane, brought down to the face the tips touch.
TEST(FaceHomography, FromThePlaneInFrontOfTheFace) {
  for (const double tilt : {20.0, 45.0, -60.0}) {
    SCOPED_TRACE(tilt);
    const PinholeView view = tilted_view(tilt, 1000.0);
    const arwk::Matrix3 wires = raised_homography(view, 2.5);
    // Proves that the 2.5 mm offset is visible in pixels, so the close match required next cannot
    // come from an input that was already right.
    EXPECT_GT(largest_gap_px(wires, view.homography()), 0.5);
    EXPECT_LT(largest_gap_px(arwk::face_homography(wires, {1280, 720}, 2.5), view.homography()), 0.05);
  }
  // No camera fits, or no height: the plane itself.
  const arwk::Matrix3 straight{{{2, 0, 640}, {0, 2, 360}, {0, 0, 1}}};
  // Exact equality: when no correction is possible the matrix must come back untouched, not merely
  // close.
  EXPECT_EQ(arwk::face_homography(straight, {1280, 720}, 2.5), straight);
  const arwk::Matrix3 h = tilted_view(30).homography();
  EXPECT_EQ(arwk::face_homography(h, {1280, 720}, 0.0), h);
  EXPECT_EQ(arwk::face_homography(h, {1280, 720}, kNaN), h);
}

// The photographs' truth: fitted to the wire crossings, and the face 2.7 mm below them.
TEST(FaceHomography, RealPhotographsFaceBelowTheWires) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_SOURCE_DIR) / ".." / "shared" / "realboard";
  std::ifstream in(dir / "truth.json");
  if (!in) GTEST_SKIP() << "real board photographs not found in " << dir.string();
  const json truth = json::parse(in);
  // Reads a nested 3 x 3 array row by row; an entry that is not a number throws and fails the
  // test.
  auto matrix = [](const json& m) {
    arwk::Matrix3 out{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i][j] = m[i][j].get<double>();
    return out;
  };
  int photos = 0;
  for (const json& p : truth.at("photos")) {
    SCOPED_TRACE(p.at("file").get<std::string>());
    // The file gives both planes for each photograph, so the wire matrix is the input and the face
    // matrix the reference.
    const arwk::Matrix3 wires = matrix(p.at("board_to_image")), face = matrix(p.at("board_to_image_surface"));
    const cv::Size size(p.at("width").get<int>(), p.at("height").get<int>());
    const double before = largest_gap_px(wires, face);
    const double after = largest_gap_px(arwk::face_homography(wires, size, 2.7), face);
    std::printf("[realboard] %s wires to face %.2f px, brought down %.2f px\n", p.at("file").get<std::string>().c_str(),
                before, after);
    EXPECT_LT(after, 0.25);
    ++photos;
  }
  // An empty photo list would otherwise pass without checking anything.
  EXPECT_GT(photos, 0);
}
