/*
 * Checks the projected mask of a board circle and the cache behind it. Pixel tests compare the
 * mask with the circle's own polygon or with a full or empty image, and cache tests read a
 * per-thread count of masks built, which rises on a miss and stays on a hit. The counting tests
 * run in threads of their own, so cache and count start from nothing whatever ran before. Within
 * such a test the order of calls matters, because each expected count builds on the entries left
 * by the calls above it.
 */
#include <limits>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engines/board_mask_cache.h"

namespace arwk {
namespace {

// The board centre (0, 0) lands on (640, 360), the middle of kSize, and the small last-row term
// adds perspective, so the circle is not merely scaled.
const Matrix3 kH{{{{1.5, 0.1, 640.0}}, {{-0.05, 1.2, 360.0}}, {{0.0, 0.0002, 1.0}}}};
const cv::Size kSize{1280, 720};

TEST(BoardMaskCache, FilledCircleOwnedByTheCaller) {
  cv::Mat a = project_board_mask(kSize, kH, 100.0);
  ASSERT_EQ(a.type(), CV_8UC1);
  ASSERT_EQ(a.size(), kSize);
  const cv::Point2d centre(640, 360);
  EXPECT_EQ(a.at<uchar>(360, 640), 255);
  EXPECT_EQ(a.at<uchar>(0, 0), 0);
  // Area of the projected circle, compared with the polygon of the same points.
  std::vector<cv::Point2f> pts;
  for (auto [x, y] : circle_points(100.0, 180)) {
    const auto p = project_point(kH, x, y);
    pts.emplace_back(static_cast<float>(p.first), static_cast<float>(p.second));
  }
  // Two percent of slack, because the left side counts whole pixels along the edge while
  // contourArea is the exact area of the polygon.
  EXPECT_NEAR(cv::countNonZero(a), cv::contourArea(pts), 0.02 * cv::contourArea(pts));

  // Wiping the returned mask must not reach the cached one. All three masks are alive together, so
  // different data addresses prove separate buffers.
  a.setTo(0);
  cv::Mat b = project_board_mask(kSize, kH, 100.0);
  EXPECT_EQ(b.at<uchar>(360, 640), 255);
  EXPECT_NE(a.data, b.data);
  cv::Mat c = project_board_mask(kSize, kH, 100.0);
  EXPECT_NE(b.data, c.data);
  EXPECT_EQ(cv::norm(b, c, cv::NORM_INF), 0.0);
}

TEST(BoardMaskCache, TwelveEntriesOldestOutHitsDoNotRefresh) {
  std::thread([] {
    auto built = [] { return board_masks_built_in_thread(); };
    // Radii 10 to 21 fill the twelve places.
    for (int i = 0; i < 12; ++i) project_board_mask(kSize, kH, 10.0 + i);
    EXPECT_EQ(built(), 12u);
    project_board_mask(kSize, kH, 10.0);  // hit, age unchanged
    EXPECT_EQ(built(), 12u);
    project_board_mask(kSize, kH, 50.0);  // 13th: evicts radius 10
    EXPECT_EQ(built(), 13u);
    project_board_mask(kSize, kH, 10.0);  // recomputed, evicts radius 11
    EXPECT_EQ(built(), 14u);
    // Radius 12 is now the oldest entry. Had the earlier hit renewed radius 10, the thirteenth
    // mask would have pushed out 11 instead and the count would differ.
    project_board_mask(kSize, kH, 12.0);  // still cached
    EXPECT_EQ(built(), 14u);
    project_board_mask(kSize, kH, 11.0);
    EXPECT_EQ(built(), 15u);
    // Size and every homography entry are part of the key; -0.0 equals 0.0.
    project_board_mask({640, 480}, kH, 14.0);
    EXPECT_EQ(built(), 16u);
    // Radius 14 at kSize is the oldest entry left by now, after 10, 11, 12 and 13 have gone, so
    // the hit below holds only with exactly twelve places.
    Matrix3 h = kH;
    h[2][0] = -0.0;
    project_board_mask(kSize, h, 14.0);
    EXPECT_EQ(built(), 16u);
    h[1][2] += 1e-9;
    project_board_mask(kSize, h, 14.0);
    EXPECT_EQ(built(), 17u);
  }).join();
}

TEST(BoardMaskCache, OneCachePerThread) {
  uint64_t first = 0, second = 0;
  std::thread([&] {
    project_board_mask(kSize, kH, 77.0);
    project_board_mask(kSize, kH, 77.0);
    first = board_masks_built_in_thread();
  }).join();
  // The same key in a second thread has to be built again, and the two calls in the first thread
  // build it once.
  std::thread([&] {
    project_board_mask(kSize, kH, 77.0);
    second = board_masks_built_in_thread();
  }).join();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 1u);
}

TEST(BoardMaskCache, InfinityAndNaNLeaveTheCacheAlone) {
  std::thread([] {
    // w = 1 - x/50 is 0 at the circle point (50, 0).
    const Matrix3 bad{{{{1, 0, 0}}, {{0, 1, 0}}, {{-0.02, 0, 1}}}};
    try {
      project_board_mask(kSize, bad, 50.0);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Projection at infinity");
    }
    // A projection that throws must leave the count, and with it the cache, untouched.
    EXPECT_EQ(board_masks_built_in_thread(), 0u);
    Matrix3 nan_h = kH;
    nan_h[0][1] = std::numeric_limits<double>::quiet_NaN();  // never matches, w stays finite
    project_board_mask(kSize, nan_h, 30.0);
    project_board_mask(kSize, nan_h, 30.0);
    EXPECT_EQ(board_masks_built_in_thread(), 2u);
    nan_h[2][2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(project_board_mask(kSize, nan_h, 30.0), std::runtime_error);
  }).join();
}

TEST(BoardMaskCache, ClippedAtTheBorderAndEmptyOutside) {
  // At 2 px per mm a radius of 1000 mm reaches 2000 px from (100, 100) and covers the whole image.
  const Matrix3 scale{{{{2, 0, 100}}, {{0, 2, 100}}, {{0, 0, 1}}}};
  cv::Mat big = project_board_mask({200, 200}, scale, 1000.0);
  EXPECT_EQ(cv::countNonZero(big), 200 * 200);
  const Matrix3 away{{{{1, 0, 5000}}, {{0, 1, 5000}}, {{0, 0, 1}}}};
  EXPECT_EQ(cv::countNonZero(project_board_mask({200, 200}, away, 100.0)), 0);
  EXPECT_TRUE(project_board_mask({0, 10}, scale, 10.0).empty());
}

}  // namespace
}  // namespace arwk
