// The colour walk on from the eyes' point along the dart's axis, the way from the flight.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engines/mono_axis_walk.h"

namespace arwk {
namespace {

// A dark barrel from x 40 to 100 and a light steel point on to x 140, along y 100, over a grey
// bed; the 170-mm circle is 600 px high in the image.
struct Scene {
  cv::Mat reference = cv::Mat(200, 200, CV_8UC3, cv::Scalar::all(120));
  cv::Mat current = reference.clone();
  cv::Mat barrel = cv::Mat::zeros(200, 200, CV_8UC1);
  cv::Mat point = cv::Mat::zeros(200, 200, CV_8UC1);
  Scene() {
    cv::line(current, {40, 100}, {100, 100}, cv::Scalar::all(30), 7);
    cv::line(current, {100, 100}, {140, 100}, cv::Scalar::all(200), 2);
    cv::line(barrel, {40, 100}, {100, 100}, 255, 7);
    cv::line(point, {100, 100}, {140, 100}, 255, 2);
  }
};

Matrix3 board_600px() {
  Matrix3 h{};
  h[0][0] = h[1][1] = 600.0 / 340.0;
  h[2][2] = 1.0;
  return h;
}

json axis_view(double origin_y) {
  return {{"observations",
           json::array({{{"axis_valid", true}, {"direction_xy", {-1.0, 0.0}}, {"origin_px", {60.0, origin_y}}}})}};
}

TEST(MonoAxisWalk, TheWalkGoesOnFromTheBarrelsEndToThePointsEnd) {
  const Scene s;
  const Vector3 plus_x{-1.0, 0.0, 0.0}, none{0.0, 0.0, 0.0};  // vanishing points: the way from the flight
  struct Case {
    const char* what;
    json view;
    cv::Mat change, doubtful;
    Vector3 normal;
    bool applied;
  };
  const Case cases[] = {
      {"the view's axis", axis_view(100.0), cv::Mat(), cv::Mat(), plus_x, true},
      {"the piece's axis", json::object(), s.barrel, cv::Mat(), plus_x, true},
      {"no normal", axis_view(100.0), s.barrel, cv::Mat(), none, false},
      {"an axis 30 px across", axis_view(130.0), cv::Mat(), cv::Mat(), plus_x, false},
      {"the way on all doubtful", axis_view(100.0), cv::Mat(), s.point, plus_x, false},
  };
  const cv::Point2d at(100.0, 103.0);
  for (const Case& c : cases) {
    const AxisWalk w = mono_tip_walked_on_along_the_axis(c.view, s.reference, s.current, 1.0, c.doubtful, c.change, at,
                                                         board_600px(), c.normal);
    EXPECT_EQ(w.report.value("applied", false), c.applied) << c.what << " " << w.report.dump();
    const cv::Point2d tip = c.applied ? cv::Point2d(140.0, 100.0) : at;
    EXPECT_NEAR(w.tip.x, tip.x, 3.0) << c.what << " " << w.report.dump();
    EXPECT_NEAR(w.tip.y, tip.y, 3.0) << c.what << " " << w.report.dump();
  }
}

}  // namespace
}  // namespace arwk
