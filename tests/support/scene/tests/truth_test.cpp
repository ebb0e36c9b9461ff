/*
 * Checks that the scene's geometry, scoring and rendering agree with each other. Scoring and
 * camera tests compare computed values with known points and angles, while the rendering tests
 * read pixels back. For the tip test, one_dart builds a two-frame scene and rendered_tip_offset
 * subtracts the empty frame from the one with the dart, then measures how far the visible point
 * lies from the truth tip.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

// A clean scene: frame 0 empty, the dart in the board from frame 1.
as::SceneSetup one_dart(const as::SceneCamera& cam, cv::Point2d tip, double tilt, double toward) {
  as::SceneSetup s;
  s.cameras = {cam};
  as::Dart d;
  d.tip_mm = tip;
  d.tilt_deg = tilt;
  d.tilt_toward_deg = toward;
  d.style = as::random_dart_style(7);
  // Landing at frame 1 of 2 leaves frame 0 as the empty board that rendered_tip_offset subtracts.
  d.land_frame = 1;
  s.darts = {d};
  s.frame_count = 2;
  return s;
}

// Where the rendered dart ends on the tip's side, measured along its image axis from the
// truth tip (px, positive toward the flight).
double rendered_tip_offset(const as::Scene& scene, int camera) {
  cv::Mat empty, full;
  cv::cvtColor(scene.render(0, camera), empty, cv::COLOR_BGR2GRAY);
  cv::cvtColor(scene.render(1, camera), full, cv::COLOR_BGR2GRAY);
  cv::Mat diff;
  // The signed 16-bit type keeps a darkening shadow negative, so the threshold of 20 below drops
  // it; at<short> depends on this type.
  cv::subtract(full, empty, diff, cv::noArray(), CV_16S);  // steel on a dark bed is brighter
  const cv::Point2d tip = scene.image_tip(1, camera, 0);
  const as::Dart& d = scene.setup().darts[0];
  double t = d.tilt_deg * CV_PI / 180.0;
  cv::Point2d lean = as::board_point(std::sin(t), d.tilt_toward_deg);
  // A second point 20 mm up the dart gives its image axis. The tilt splits that length into a part
  // along the board and a part out of it, towards negative z: at 12 degrees about 4.2 mm and 19.6
  // mm.
  cv::Point2d up = scene.camera(1, camera).project(cv::Vec3d(d.tip_mm.x + 20 * lean.x, d.tip_mm.y + 20 * lean.y, -20 * std::cos(t)));
  cv::Point2d dir = up - tip;
  dir /= std::hypot(dir.x, dir.y);
  // Stays this large if no pixel qualifies, so the caller's limit of 1 px fails instead of passing
  // on an invisible dart.
  double best = 1e9;
  for (int y = 0; y < diff.rows; ++y)
    for (int x = 0; x < diff.cols; ++x) {
      if (diff.at<short>(y, x) < 20) continue;
      cv::Point2d v(x - tip.x, y - tip.y);
      // The dot product is the distance along the axis and the cross product the distance beside
      // it. The smallest accepted value along the axis is the end of the dart on the tip's side;
      // the window keeps out changes elsewhere in the image.
      double along = v.dot(dir), across = std::abs(v.x * dir.y - v.y * dir.x);
      if (across <= 1.5 && along > -20 && along < 30) best = std::min(best, along);
    }
  return best;
}

}  // namespace

// Board y grows downwards, so the 20 lies at negative y. The cases probe the borders: radius 170
// still scores as a double and 170.01 misses, and the wire between 20 and 1 lies at 9 degrees,
// between the cases at 8.0 and 9.5.
TEST(SceneBoardModel, ScoresBoardPoints) {
  struct Case {
    cv::Point2d p;
    const char* label;
    int score;
  } cases[] = {
      {{0, -100}, "T20", 60}, {{100, 0}, "T6", 18},     {{0, 100}, "T3", 9},   {{-100, 0}, "T11", 33},
      {{0, 0}, "BULL", 50},   {{0, -7}, "25", 25},      {{0, -97}, "T20", 60}, {{0, -170}, "D20", 40},
      {{0, -170.01}, "MISS", 0}, {{0, -60}, "S20", 20}, {{0, -150}, "S20", 20}, {{0, 165}, "D3", 6},
      {as::board_point(130, 8.0), "S20", 20},           {as::board_point(130, 9.5), "S1", 1},
      {as::board_point(200, 45), "MISS", 0},
  };
  for (const Case& c : cases) {
    as::Field f = as::score_point(c.p);
    EXPECT_EQ(f.label, c.label) << c.p;
    EXPECT_EQ(f.score, c.score) << c.p;
  }
  // Rings moved by 1 mm move the fields with them.
  as::RingRadiiMm off{8, 18, 98, 108, 161, 171};
  // The double now ends at 171, so 170.5 scores, and the treble starts at 98, so 97.5 is still a
  // single.
  EXPECT_EQ(as::score_point({0, -170.5}, off).label, "D20");
  EXPECT_EQ(as::score_point({0, -97.5}, off).label, "S20");
  // The point starts on the wire at 9 degrees and moves 0.3 mm sideways; its perpendicular
  // distance to that slanted wire is 0.3 × cos 9°, about 0.296 mm.
  EXPECT_NEAR(as::wire_distance_mm(as::board_point(130, 9.0) + cv::Point2d(0.3, 0)), 0.3 * std::cos(9 * CV_PI / 180), 1e-6);
  // Radius 102 is midway between the treble wires at 97 and 107, and the sector wires are farther
  // off.
  EXPECT_NEAR(as::wire_distance_mm({0, -102}), 5.0, 1e-9);
}

TEST(SceneCameras, HomographyAgreesWithPoseAndPlacement) {
  std::vector<as::SceneCamera> cams = {as::webcam({1280, 720}, 700, 35, 180), as::webcam({640, 480}, 400, 20, 90),
                                      as::webcam({1920, 1080}, 1500, 60, 270)};
  // The rig cameras follow the three webcams, so cams[3] is the first of them.
  for (const auto& c : as::rim_rig(3, {1280, 720}, 330, 70)) cams.push_back(c);
  for (const as::SceneCamera& cam : cams) {
    cv::Matx33d h = cam.homography();
    for (double x : {-170.0, 0.0, 120.0})
      for (double y : {-150.0, 0.0, 170.0}) {
        // The result is homogeneous and must be divided by its third part before it is a pixel
        // position.
        cv::Vec3d q = h * cv::Vec3d(x, y, 1.0);
        cv::Point2d p = cam.project(cv::Point2d(x, y));
        EXPECT_NEAR(q[0] / q[2], p.x, 1e-6);
        EXPECT_NEAR(q[1] / q[2], p.y, 1e-6);
      }
    // The bull is in view.
    cv::Point2d c = cam.project(cv::Point2d(0, 0));
    EXPECT_TRUE(cv::Rect(0, 0, cam.size.width, cam.size.height).contains(c));
  }
  EXPECT_NEAR(cams[0].distance_mm(), 700, 1e-6);
  EXPECT_NEAR(cams[0].off_normal_deg(), 35, 1e-6);
  EXPECT_GT(cams[0].project(cv::Point2d(0, 100)).y, cams[0].project(cv::Point2d(0, -100)).y);  // 20 at the top
  EXPECT_NEAR(cams[3].distance_mm(), 330, 1e-6);
  EXPECT_NEAR(cams[4].off_normal_deg(), 70, 1e-6);
  // Rig cameras about 120 degrees apart around the board.
  cv::Vec3d a = cams[3].centre_mm(), b = cams[4].centre_mm();
  // Leaves out z to measure the angle around the board. The angle between the full vectors would
  // be smaller: about 109 degrees for two cameras 70 degrees off the normal.
  double ang = std::acos((a[0] * b[0] + a[1] * b[1]) / (std::hypot(a[0], a[1]) * std::hypot(b[0], b[1])));
  EXPECT_NEAR(ang * 180 / CV_PI, 120, 1e-6);
}

TEST(SceneTruth, RenderedTipLiesAtTheProjectedTruthTip) {
  struct Case {
    as::SceneCamera cam;
    cv::Point2d tip;
    double tilt, toward;
  };
  std::vector<Case> cases = {
      {as::webcam({1280, 720}, 650, 32, 180), {0, -60}, 12, 0},
      {as::webcam({1280, 720}, 650, 32, 180), as::board_point(140, 178), 20, 300},
      {as::webcam({640, 480}, 450, 50, 90), as::board_point(125, 290), 8, 200},
      {as::webcam({1920, 1080}, 1200, 25, 200), as::board_point(80, 110), 15, 40},
      {as::rim_rig(3, {1280, 720})[1], as::board_point(60, 34), 10, 0},
  };
  // Mild barrel distortion: the truth tip comes from the distorted projection.
  as::SceneCamera distorted = as::webcam({1280, 720}, 650, 32, 180);
  distorted.radial = {-0.08, 0.01};
  cases.push_back({distorted, as::board_point(120, 326), 10, 330});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // On a black single the steel point is brighter than the bed and its shadow darker.
    as::Field f = as::score_point(c.tip);
    ASSERT_TRUE(f.multiplier == 1 && (f.number == 20 || f.number == 18 || f.number == 13 || f.number == 10 ||
                                      f.number == 2 || f.number == 3 || f.number == 7 || f.number == 8 ||
                                      f.number == 14 || f.number == 12))
        << f.label;
    as::Scene scene(one_dart(c.cam, c.tip, c.tilt, c.toward));
    cv::Vec3d h = scene.homography(1, 0) * cv::Vec3d(c.tip.x, c.tip.y, 1.0);
    // A homography cannot express lens distortion, so the distorted case is judged by the rendered
    // tip alone.
    if (c.cam.radial[0] == 0.0) {
      EXPECT_NEAR(scene.image_tip(1, 0, 0).x, h[0] / h[2], 1e-6);
      EXPECT_NEAR(scene.image_tip(1, 0, 0).y, h[1] / h[2], 1e-6);
    }
    EXPECT_LE(std::abs(rendered_tip_offset(scene, 0)), 1.0) << "case " << i;
  }
}

TEST(SceneBoardModel, RenderedRingsFollowTheRingRadii) {
  as::SceneSetup setup;
  setup.cameras = {as::webcam({1280, 720}, 650, 32, 180)};
  as::Scene standard(setup);
  setup.board.ring_radii_mm = {9, 21, 105, 115, 166, 176};
  as::Scene moved(setup);
  // In the standard treble of the 20 (red), just inside the moved one (black single).
  cv::Point2d p = standard.camera(0, 0).project(cv::Point2d(0.0, -101.0));
  cv::Vec3b a = standard.render(0, 0).at<cv::Vec3b>(cvRound(p.y), cvRound(p.x));
  cv::Vec3b b = moved.render(0, 0).at<cv::Vec3b>(cvRound(p.y), cvRound(p.x));
  // Pixels are in BGR order, so index 2 is red and index 1 is green. Radius 101 is inside the
  // standard treble from 97 to 107 but short of the moved one, which starts at 105.
  EXPECT_GT(a[2], 120);
  EXPECT_LT(a[1], 60);
  EXPECT_LT(b[2], 40);
}
