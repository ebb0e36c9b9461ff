// The tip at the end of a compact change along the board normal's image.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engines/mono_blob_end.h"

namespace arwk {
namespace {

// A blob of change 41 px wide and 29 px high about (50, 50); the point at its left end.
cv::Mat blob() {
  cv::Mat m = cv::Mat::zeros(100, 100, CV_8UC1);
  cv::ellipse(m, {50, 50}, {20, 14}, 0.0, 0.0, 360.0, 255, cv::FILLED);
  return m;
}

TEST(MonoBlobEnd, TheTipIsTheBlobsEndAheadAlongTheNormal) {
  struct Case {
    Vector3 normal;  // a vanishing point at infinity: the image direction (-x, -y) at every pixel
    cv::Point2d at;
    bool applied;
    cv::Point2d tip;
  };
  const Case cases[] = {
      {{-1.0, 0.0, 0.0}, {30.0, 50.0}, true, {70.0, 50.0}},    // along +x: the blob's right end
      {{1.0, 0.0, 0.0}, {30.0, 50.0}, false, {30.0, 50.0}},    // the point is the end that way
      {{0.0, -1.0, 0.0}, {30.0, 50.0}, false, {30.0, 50.0}},   // down: the end lies more across than ahead
      {{0.0, 0.0, 0.0}, {30.0, 50.0}, false, {30.0, 50.0}},    // no normal
      {{-1.0, 0.0, 0.0}, {5.0, 5.0}, false, {5.0, 5.0}},       // no change at the point
  };
  for (const Case& c : cases) {
    const BlobEnd end = mono_tip_at_the_blobs_end_along_the_normal(blob(), c.at, c.normal);
    EXPECT_EQ(end.report.value("applied", false), c.applied) << end.report.dump();
    EXPECT_NEAR(end.tip.x, c.tip.x, 1.0) << end.report.dump();
    EXPECT_NEAR(end.tip.y, c.tip.y, 1.0) << end.report.dump();
  }
}

}  // namespace
}  // namespace arwk
