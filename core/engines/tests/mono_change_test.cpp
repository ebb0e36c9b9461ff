/*
 * Checks the change-picture helpers of the one-camera engine on small synthetic images whose pixel
 * counts are known beforehand. Exposure gain and component area depend on their arguments alone;
 * the nearness, hidden-hint and flag functions read a OneCameraState that the tests fill by hand,
 * with no engine and no arm step. The hidden-hint test depends on its order of calls: two counted
 * hints make an update pending, and applying it replaces the state's pictures. The last test runs
 * the point and axis search on drawn masks.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engines/mono.h"
#include "engines/mono_change.h"

namespace arwk {
namespace {

cv::Mat disc_region() {
  cv::Mat region = cv::Mat::zeros(200, 200, CV_8UC1);
  cv::circle(region, {100, 100}, 80, cv::Scalar(255), cv::FILLED);
  return region;
}

// Values run from 60 to 139, so even at scale 1.3 the brightest pixel is about 181 and nothing
// clips at 255; the mean therefore follows the scale.
cv::Mat textured(double scale) {
  cv::Mat base(200, 200, CV_8UC1);
  for (int y = 0; y < base.rows; ++y)
    for (int x = 0; x < base.cols; ++x) base.at<uchar>(y, x) = static_cast<uchar>(60 + (x * 7 + y * 3) % 80);
  cv::Mat out;
  base.convertTo(out, CV_8U, scale);
  return out;
}

// The gain wanted is the reference mean over the frame mean inside the disc. At one third of the
// light that is 3, so the cap of 1.6 leaves a mean near 53 against the reference's 100.
TEST(NormalizeExposure, GainClampedAndDeadBand) {
  const cv::Mat region = disc_region();
  const cv::Mat ref = textured(1.0);
  const double m_ref = cv::mean(ref, region)[0];
  struct Case {
    double scale;
    bool same_pixels;
    double expected_gain;  // 0: not checked
  } cases[] = {
      {1.3, false, 0.0},    // brighter: scaled down to the reference
      {1.005, true, 0.0},   // inside the 1.5 % dead band
      {1.0 / 3.0, false, 1.6},  // three times darker: 1.6 at most
      {0.8, false, 0.0},    // 20 % darker: brought back
  };
  for (const auto& c : cases) {
    const cv::Mat frame = textured(c.scale);
    const cv::Mat out = normalize_exposure(frame, ref, region);
    // Equal data pointers mean that the frame came back as the same buffer, not as a scaled copy.
    EXPECT_EQ(out.data == frame.data, c.same_pixels) << c.scale;
    if (c.same_pixels) continue;
    const double m_out = cv::mean(out, region)[0];
    if (c.expected_gain > 0)
      EXPECT_NEAR(m_out, cv::mean(frame, region)[0] * c.expected_gain, 1.0);
    else
      EXPECT_NEAR(m_out, m_ref, 1.0) << c.scale;
  }
  // A mean of 0 gives no ratio to scale by; the black frame comes back as it is.
  const cv::Mat black = cv::Mat::zeros(200, 200, CV_8UC1);
  EXPECT_EQ(normalize_exposure(black, ref, region).data, black.data);
}

TEST(LargestComponent, EightConnectedAreas) {
  cv::Mat mask = cv::Mat::zeros(50, 50, CV_8UC1);
  EXPECT_EQ(largest_component_area(mask), 0);
  EXPECT_EQ(largest_component_area(cv::Mat()), 0);
  cv::rectangle(mask, {2, 2}, {6, 6}, cv::Scalar(255), cv::FILLED);  // 25
  // Touches the square at (6, 6) by a corner: 8-connected it makes 26, while 4-connected it would
  // stand alone and the answer would be 25.
  mask.at<uchar>(7, 7) = 255;                                         // diagonal neighbour
  cv::rectangle(mask, {20, 20}, {24, 23}, cv::Scalar(255), cv::FILLED);  // 20
  EXPECT_EQ(largest_component_area(mask), 26);
}

TEST(MonoChange, NearKnownDartsAtThirtyPercent) {
  OneCameraState state;
  cv::Mat change = cv::Mat::zeros(300, 300, CV_8UC1);
  cv::Mat dart = cv::Mat::zeros(300, 300, CV_8UC1);
  dart.at<uchar>(50, 50) = 255;
  // 29 pixels near the dart (within its 50 × 50 dilation), 71 far away.
  for (int i = 0; i < 29; ++i) change.at<uchar>(45 + i / 10, 45 + i % 10) = 255;
  for (int i = 0; i < 71; ++i) change.at<uchar>(200 + i / 10, 200 + i % 10) = 255;
  EXPECT_FALSE(mono_near_known_darts(state, change));  // no darts yet
  state.dart_masks.push_back(dart);
  EXPECT_FALSE(mono_near_known_darts(state, change));
  // Trades a far pixel for a near one, so the total stays 100 and the share goes from 29 to
  // exactly 30 %, which already counts as near.
  change.at<uchar>(55, 55) = 255;
  change.at<uchar>(207, 200) = 0;
  EXPECT_TRUE(mono_near_known_darts(state, change));
  EXPECT_FALSE(mono_near_known_darts(state, cv::Mat::zeros(300, 300, CV_8UC1)));
}

TEST(MonoChange, HiddenHintsCountedAppliedOnceAndFlagged) {
  OneCameraState state;
  state.camera.frame_bgr = cv::Mat(100, 100, CV_8UC3, cv::Scalar(1, 2, 3));
  state.camera.background_gray = cv::Mat(100, 100, CV_8UC1, cv::Scalar(2));
  state.camera.change_mask = cv::Mat::zeros(100, 100, CV_8UC1);
  const cv::Mat frame(100, 100, CV_8UC3, cv::Scalar(9, 9, 9));
  const cv::Mat gray(100, 100, CV_8UC1, cv::Scalar(9));
  cv::Mat change = cv::Mat::zeros(100, 100, CV_8UC1);
  change.at<uchar>(50, 50) = 255;

  mono_count_hidden_hint(state, 1.0);  // no dart on the board
  EXPECT_EQ(state.hidden_count, 0u);
  state.entries = json::array({json::object()});
  mono_count_hidden_hint(state, 1.0);
  // The spacing runs from the last counted hint, not the last one seen: 1.2 counts although it
  // comes only 0.1 s after the ignored 1.1.
  mono_count_hidden_hint(state, 1.1);  // 0.1 s later: the same hint
  EXPECT_EQ(state.hidden_count, 1u);
  mono_apply_hidden_hint(state, frame, gray, change);  // one hint is not enough
  EXPECT_EQ(state.hidden_applied, 0u);
  EXPECT_FALSE(mono_engine_flags(state)["hidden_pending"].get<bool>());
  mono_count_hidden_hint(state, 1.2);
  EXPECT_EQ(state.hidden_count, 2u);
  EXPECT_TRUE(mono_engine_flags(state)["hidden_pending"].get<bool>());

  state.pending_weak = {{"point", {1, 2}}};
  mono_apply_hidden_hint(state, frame, gray, change);
  EXPECT_EQ(state.hidden_applied, 1u);
  EXPECT_TRUE(state.pending_weak.is_null());
  EXPECT_EQ(state.camera.background_gray.at<uchar>(0, 0), 9);
  // The state must own its background, or a later write to the caller's picture would change it.
  EXPECT_NE(state.camera.background_gray.data, gray.data);
  // The single changed pixel is stored widened to 5 × 5.
  EXPECT_EQ(cv::countNonZero(state.camera.change_mask), 25);
  // Applied once a round.
  const cv::Mat other(100, 100, CV_8UC1, cv::Scalar(77));
  mono_apply_hidden_hint(state, frame, other, change);
  EXPECT_EQ(state.camera.background_gray.at<uchar>(0, 0), 9);

  // Take-out or a full round count nothing.
  OneCameraState full;
  full.entries = json::array({json::object(), json::object(), json::object()});
  mono_count_hidden_hint(full, 1.0);
  full.entries.erase(0);
  full.takeout = true;
  mono_count_hidden_hint(full, 2.0);
  EXPECT_EQ(full.hidden_count, 0u);
}

TEST(MonoEngineFlags, KeysAndHiddenPendingRule) {
  OneCameraState state;
  state.takeout = true;
  state.hand_seen = false;
  state.hidden_count = 2;
  state.entries = json::array({json::object(), json::object()});
  EXPECT_EQ(mono_engine_flags(state),
            (json{{"takeout", true}, {"hand", false}, {"darts", 2}, {"hidden_pending", true}}));
  // A third dart fills the round, so two hints no longer make an update pending.
  state.entries.push_back(json::object());
  EXPECT_FALSE(mono_hidden_pending(state));
  state.entries.erase(0);
  state.hidden_count = 1;
  EXPECT_FALSE(mono_hidden_pending(state));
}

TEST(MonoPointsAndAxes, GapBridgedOnlyWhenTheFirstTryFindsNoAxis) {
  // 4 px/mm: the 170-mm circle is 1360 px high, the closing kernel 41 px.
  const Matrix3 h{{{{4, 0, 800}}, {{0, 4, 800}}, {{0, 0, 1}}}};
  cv::Mat mask = cv::Mat::zeros(1600, 1600, CV_8UC1);
  // A dart-like shaft split by a 12-px gap into parts of similar size.
  cv::line(mask, {700, 600}, {760, 700}, cv::Scalar(255), 9);
  cv::line(mask, {768, 713}, {830, 816}, cv::Scalar(255), 9);
  const json r = mono_points_and_axes(mask, h, cv::Mat(), cv::Mat(), Vector3{}, 1);
  ASSERT_TRUE(r.contains("observations"));
  // Both outcomes of the first try are accepted, but an axis has to come out of either.
  if (r.contains("bridged_gap_px")) {
    EXPECT_EQ(r["bridged_gap_px"], 41);
    EXPECT_FALSE(r["observations"].empty());
  } else {
    // The first try already found an axis: no second try.
    EXPECT_FALSE(r["observations"].empty());
  }
  // A single blob with noise: no bridging.
  cv::Mat blob = cv::Mat::zeros(1600, 1600, CV_8UC1);
  cv::circle(blob, {800, 800}, 20, cv::Scalar(255), cv::FILLED);
  const json b = mono_points_and_axes(blob, h, cv::Mat(), cv::Mat(), Vector3{}, 1);
  EXPECT_FALSE(b.contains("bridged_gap_px"));
}

}  // namespace
}  // namespace arwk
