/*
 * Runs the step that turns a change mask and line votes into four tip readings, called eyes, and
 * checks the JSON it returns. Synthetic bars painted on a flat grey frame give tips at known
 * places. The detail eyes crop around the tip that "normal" or, failing that, "front" has found,
 * so they abstain when neither has one. The last tests call the brightness comparison and the
 * board-plane eye directly.
 */
#include "observation/event_region.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/globals.h"
#include "observation/masks.h"

namespace arwk {
namespace {

// The zero vector is no homogeneous point, so it can mean "none"; a point at infinity such as (0,
// 1, 0) still differs from it.
const std::array<double, 3> kNoVanishingPoint{0, 0, 0};

// A frame at 1 px per mm with the bull at pixel (bx, by).
struct Frame {
  cv::Mat reference, current, change, known;
  Matrix3 board_to_image;
  json votes = json::array();
  std::array<double, 3> vanishing_point = kNoVanishingPoint;

  // Members initialise in declaration order, so reference is ready when current clones it. The
  // clone has its own pixels: painting one image later leaves the other as it was, and that is how
  // a difference arises.
  Frame(int cols, int rows, double bx, double by)
      : reference(rows, cols, CV_8UC3, cv::Scalar(100, 100, 100)),
        current(reference.clone()),
        change(cv::Mat::zeros(rows, cols, CV_8UC1)),
        known(cv::Mat::zeros(rows, cols, CV_8UC1)),
        board_to_image{{{1, 0, bx}, {0, 1, by}, {0, 0, 1}}} {}

  // A new 3-px-wide bar, columns x − 1 .. x + 1, rows y0 .. y1, in the frame and the mask.
  void bar(int x, int y0, int y1, int level = 200) {
    // Both end rows count, hence the + 1: bar(250, 150, 190) covers 41 rows. The rectangle must
    // lie inside the frame, because cv::Mat throws on a region that sticks out.
    const cv::Rect r(x - 1, y0, 3, y1 - y0 + 1);
    current(r).setTo(cv::Scalar(level, level, level));
    change(r).setTo(255);
  }
  json observe(EventContext* context = nullptr) const {
    return observe_event_region(reference, current, change, known, board_to_image, votes, context,
                                vanishing_point);
  }
};

// A failed ASSERT leaves only this helper, not the calling test. The contains check must come
// before r[eye], since operator[] on a const json needs the key to exist.
void expect_four_eyes(const json& r) {
  ASSERT_EQ(r.size(), 4u) << r.dump();
  for (const char* eye : {"normal", "front", "detail", "detail_front"}) {
    ASSERT_TRUE(r.contains(eye)) << eye;
    EXPECT_EQ(r[eye]["kind"], eye);
  }
}

// Compares each record as a whole, so an extra key fails as much as a wrong value does. The
// integer 0 also matches a quality of 0.0, since json compares numbers by value.
void expect_all(const json& r, const std::string& reason) {
  expect_four_eyes(r);
  for (const auto& [eye, record] : r.items()) {
    EXPECT_EQ(record, json({{"kind", eye}, {"status", "ABSTAIN"}, {"reason", reason},
                            {"quality", 0}, {"point", nullptr}, {"image_point", nullptr}}));
  }
}

json vote(bool abstention, json box, json line = nullptr, int pixels = 0) {
  json v = {{"abstention", abstention}, {"box", box}, {"pixels", pixels}};
  if (!line.is_null()) v["line"] = line;
  return v;
}

TEST(ObserveEventRegion, RegionAbstentions) {
  Frame empty(400, 400, 200, 200);
  EventContext context;
  context.offset = 7.0;
  expect_all(empty.observe(&context), "NO_EVENT_REGION");
  EXPECT_EQ(context.offset, 7.0);  // untouched

  Frame outside(400, 400, 200, 200);
  outside.bar(200, 150, 190);
  // The abstaining vote covers the bar, but its box is ignored. The vote that counts lies beyond
  // the 400 × 400 frame, so no change remains inside a voted box.
  outside.votes = {vote(true, {190, 140, 20, 60}), vote(false, {500, 500, 10, 10})};
  expect_all(outside.observe(), "NO_EVENT_REGION");

  Frame whole(400, 400, 200, 200);
  whole.change.setTo(255);
  expect_all(whole.observe(), "EVENT_REGION_TOO_LARGE");

  // A 4 × 4 change grows to a 28 × 28 box, more than a quarter of a 40 × 40 frame.
  Frame tiny(40, 40, 20, 20);
  tiny.change(cv::Rect(18, 18, 4, 4)).setTo(255);
  expect_all(tiny.observe(), "EVENT_REGION_TOO_LARGE");
}

TEST(ObserveEventRegion, BarSeedsBothDetailEyes) {
  Frame f(500, 500, 250, 250);
  f.bar(250, 150, 190);  // board x = 0, y from −100 to −60: tip at (0, −60), S20
  f.votes = {vote(true, {0, 0, 10, 10}), vote(false, {230, 130, 40, 80}, {1, 0, 0}, 120)};
  EventContext context;
  const json r = f.observe(&context);
  expect_four_eyes(r);
  SCOPED_TRACE(r.dump());
  for (const char* eye : {"normal", "front", "detail", "detail_front"}) {
    EXPECT_EQ(r[eye]["status"], "CANDIDATE") << eye;
    EXPECT_EQ(r[eye]["field"], "S20") << eye;
    const Point2d p = point_from_json(r[eye]["point"]);
    EXPECT_NEAR(p.first, 0.0, 1.0) << eye;
    EXPECT_NEAR(p.second, -60.0, 1.5) << eye;
    EXPECT_TRUE(r[eye]["evidence"]["on_axis"].get<bool>()) << eye;
  }
  const json bc = r["normal"]["brightness_comparison"];
  // The bar's columns 249 .. 251 and rows 150 .. 190 grow by 12 px on each side: x = 249 − 12 =
  // 237, width 3 + 24 = 27, y = 150 − 12 = 138, height 41 + 24 = 65. Neither vote's box widens
  // this.
  EXPECT_EQ(bc["context_box"], json({237, 138, 27, 65}));
  EXPECT_EQ(bc["offset"], 0.0);
  EXPECT_FALSE(bc["used_for_decision"].get<bool>());
  EXPECT_EQ(bc["display_gain"], 4);
  EXPECT_FALSE(bc["display_gain_used_for_decision"].get<bool>());
  EXPECT_EQ(bc.size(), 7u);
  for (const char* eye : {"front", "detail", "detail_front"}) EXPECT_EQ(r[eye]["brightness_comparison"], bc);
  EXPECT_EQ(r["detail"]["seed_kind"], "normal");
  EXPECT_EQ(r["detail_front"]["seed_kind"], "normal");
  const Point2d seed = point_from_json(r["normal"]["image_point"]);
  // In the default mode nearbyint sends halves to the even integer, so 2.5 gives 2 where
  // std::round gives 3. The crop reaches 40 px to each side of that pixel, 81 in all.
  const int sx = int(std::nearbyint(seed.first)), sy = int(std::nearbyint(seed.second));
  EXPECT_EQ(r["detail"]["crop_box"], json({sx - 40, sy - 40, 81, 81}));
  EXPECT_EQ(r["detail_front"]["crop_center_mm"], r["normal"]["point"]);
  EXPECT_FALSE(r["normal"].contains("seed_kind"));

  EXPECT_EQ(context.line, json({1, 0, 0}));
  EXPECT_EQ(context.offset, 0.0);
  EXPECT_EQ(context.reference.channels(), 1);
  // Growing by a 15 px square adds 15 / 2 = 7 px on each side, so row 197 is the last inside the
  // context and row 198 is out.
  EXPECT_EQ(context.context_mask.at<uchar>(190 + 15 / 2, 250), 255);
  EXPECT_EQ(context.context_mask.at<uchar>(190 + 15 / 2 + 1, 250), 0);
}

TEST(ObserveEventRegion, StrongestLineAndKnownChanges) {
  Frame f(500, 500, 250, 250);
  f.bar(250, 150, 190);
  f.known(cv::Rect(240, 185, 20, 20)).setTo(255);
  // Two lines tie at 120 pixels and the earlier one wins. The vote with 500 has a line of only two
  // numbers and the one with 900 abstains, so neither competes although both are stronger.
  f.votes = {vote(false, {230, 130, 40, 80}, {0, 1, 60}, 50),
             vote(false, {230, 130, 40, 80}, {1, 0, 0}, 120),
             vote(false, {230, 130, 40, 80}, {1, 0, 1}, 120),
             vote(false, {230, 130, 40, 80}, {1, 0}, 500),
             vote(true, {230, 130, 40, 80}, {1, 0, 2}, 900)};
  EventContext context;
  f.observe(&context);
  EXPECT_EQ(context.line, json({1, 0, 0}));
  // The known change, grown by 3 px, is cut out of the context.
  EXPECT_EQ(context.context_mask.at<uchar>(182, 250), 0);
  EXPECT_EQ(context.context_mask.at<uchar>(181, 250), 255);
}

TEST(ObserveEventRegion, FrontEyeGrowsForFarPoints) {
  // A tip 190 mm from the bull leaves the front eye's half width R at 200 mm. At 191 mm R becomes
  // 300 with a miss radius of 240, and 400 with one of 400.
  struct Case {
    int tip_y_mm;
    double miss_mm, radius_mm;
  } cases[] = {{190, 240, 200}, {191, 240, 300}, {191, 400, 400}};
  for (const auto& c : cases) {
    g_miss_radius_mm.store(c.miss_mm);
    Frame f(900, 900, 450, 450);
    // Without a vanishing point the tip is the bar's lower end. For 190 the bar spans rows 600 ..
    // 640, and row 640 is 640 − 450 = 190 mm below the bull.
    f.bar(450, 450 + c.tip_y_mm - 40, 450 + c.tip_y_mm);
    const json r = f.observe();
    SCOPED_TRACE(r.dump());
    EXPECT_NEAR(point_from_json(r["normal"]["point"]).second, c.tip_y_mm, 1e-9);
    // The front eye is 2R pixels at 1 px per mm, the bull at its centre.
    EXPECT_EQ(r["front"]["view_to_image"],
              json({{1.0, 0.0, 450.0 - c.radius_mm}, {0.0, 1.0, 450.0 - c.radius_mm}, {0.0, 0.0, 1.0}}));
  }
  // The radius is a global that outlives this test, so without this line later tests in the
  // process would run with 400.
  g_miss_radius_mm.store(kMissRadiusDefaultMm);
}

TEST(ObserveEventRegion, SeedFromFrontWhenNormalIsClipped) {
  // The bar runs into the image's lower edge: clipped in the "normal" eye, whole in "front".
  Frame f(600, 250, 300, 100);
  f.bar(300, 180, 249);
  const json r = f.observe();
  expect_four_eyes(r);
  SCOPED_TRACE(r.dump());
  EXPECT_EQ(r["normal"]["reason"], "TERMINAL_CLIPPED");
  EXPECT_EQ(r["front"]["status"], "CANDIDATE");
  // With no point from "normal", the detail eyes take the tip of "front" and record that in
  // seed_kind.
  EXPECT_EQ(r["detail"]["seed_kind"], "front");
  EXPECT_EQ(r["detail_front"]["seed_kind"], "front");
}

TEST(ObserveEventRegion, NoSeedWithoutACandidate) {
  Frame f(400, 400, 200, 200);
  // Only the reference is darkened. The current image keeps its 100, so 6 × 6 pixels differ by 17,
  // and neither wide eye makes a tip of that.
  f.reference(cv::Rect(197, 197, 6, 6)).setTo(cv::Scalar(83, 83, 83));  // a small blob left
  f.change(cv::Rect(197, 197, 6, 6)).setTo(255);
  const json r = f.observe();
  expect_four_eyes(r);
  SCOPED_TRACE(r.dump());
  EXPECT_EQ(r["normal"]["status"], "ABSTAIN");
  EXPECT_EQ(r["front"]["status"], "ABSTAIN");
  for (const char* eye : {"detail", "detail_front"}) {
    EXPECT_EQ(r[eye], json({{"kind", eye}, {"status", "ABSTAIN"}, {"reason", "NO_CAMERA_LOCAL_SEED"},
                            {"quality", 0}, {"point", nullptr}, {"image_point", nullptr}}));
  }
}

TEST(ObserveEventRegion, DetailCropClipsAtTheImageCorner) {
  // The tip points up the image (vanishing point at infinity below): seed at pixel (2, 3).
  Frame f(400, 400, 100, 100);
  f.bar(2, 3, 40);
  // This homogeneous point is a direction, not a pixel. It moves the tip to the bar's upper end,
  // row 3, where the default would take the lower end.
  f.vanishing_point = {0, 1, 0};
  const json r = f.observe();
  SCOPED_TRACE(r.dump());
  EXPECT_EQ(r["normal"]["image_point"], json({2.0, 3.0}));
  // Uncut, the crop would span −38 .. 42 across and −37 .. 43 down. Cutting at 0 leaves 43 columns
  // and 44 rows, so the seed is no longer at its centre.
  EXPECT_EQ(r["detail"]["crop_box"], json({0, 0, 43, 44}));
}

TEST(ObserveEventRegion, BadVotesRaise) {
  Frame f(400, 400, 200, 200);
  f.bar(200, 150, 190);
  // In turn: a vote that is no object, a flag that is a number, and a box that is a string, is one
  // number short, or holds a string. Malformed votes raise instead of turning into an abstention.
  for (const json& bad : {json::array({1}), json::array({{{"abstention", 1}}}),
                          json::array({vote(false, "box")}), json::array({vote(false, {1, 2, 3})}),
                          json::array({vote(false, {1, 2, 3, "4"})})}) {
    f.votes = bad;
    EXPECT_ANY_THROW(f.observe()) << bad.dump();
  }
}

TEST(CompareContextBrightness, TrustsOnlySmallUniformShifts) {
  const cv::Mat reference(10, 10, CV_8UC1, cv::Scalar(100));
  const cv::Mat none = cv::Mat::zeros(10, 10, CV_8UC1);
  struct Case {
    // The limit includes 16: a shift of −16 is returned, while 17 gives offset 0. The pixels all
    // shift alike, so the spread is 0 even when the shift is rejected.
    int shift;
    json offset, spread;
  } cases[] = {{5, 5.0, 0.0}, {-16, -16.0, 0.0}, {17, 0.0, 0.0}};
  for (const auto& c : cases) {
    const json r = compare_context_brightness(reference, reference + c.shift, none);
    EXPECT_EQ(r, json({{"offset", c.offset}, {"context_pixels", 100u}, {"spread", c.spread}}));
  }
  // Half the pixels 20 brighter: median 10, spread 10: not trusted.
  cv::Mat split = reference.clone();
  // Fifty differences are 0 and fifty are 20, so the median is (0 + 20) / 2 = 10 and each
  // difference lies 10 away from it.
  split.rowRange(0, 5) += 20;
  EXPECT_EQ(compare_context_brightness(reference, split, none),
            json({{"offset", 0.0}, {"context_pixels", 100u}, {"spread", 10.0}}));
  // Masked and near-saturated pixels are no samples; fewer than 32 give no spread.
  cv::Mat mask = none.clone();
  // Six masked rows take away 60 pixels and the row at 250 another 10, leaving 30 samples. That is
  // below 32, so their shift of 5 is reported as 0.
  mask.rowRange(0, 6).setTo(255);
  cv::Mat bright = reference + 5;
  bright.row(9).setTo(250);
  EXPECT_EQ(compare_context_brightness(reference, bright, mask),
            json({{"offset", 0.0}, {"context_pixels", 30u}, {"spread", nullptr}}));
}

TEST(ObserveBoardPlaneEye, AWindowAboutTheChangeReadsAsTheWholeEye) {
  // A grained board seen at a slant and a dark bar across it, wider than the change that
  // marks it, so that the difference fills the context to its rim: the window about the
  // change (its box as tight as can be) gives each eye the record of the whole eye.
  cv::Mat reference(480, 640, CV_8UC1);
  cv::RNG rng(11);
  rng.fill(reference, cv::RNG::UNIFORM, 60, 200);
  cv::GaussianBlur(reference, reference, cv::Size(5, 5), 1.5);
  cv::Mat current = reference.clone(), change = cv::Mat::zeros(reference.size(), CV_8UC1);
  cv::line(current, {300, 200}, {350, 290}, cv::Scalar(20), 25);
  cv::line(change, {300, 200}, {350, 290}, cv::Scalar(255), 3);
  const cv::Mat context = dilate_mask(change, 15, false);
  const cv::Rect box = cv::boundingRect(context);
  const Matrix3 board_to_image{{{1.3, 0.1, 320}, {0.05, 1.1, 240}, {0, 0.0005, 1}}};
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  // Chains pixel to board mm to eye, at s px per mm with the given centre at eye pixel (c, c). The
  // sum needs e to start at zero. With s = 4 and c = 80 the detail eye shows 80 / 4 = 20 mm to
  // each side of the tip.
  auto eye = [&](double s, double c, const Point2d& centre) {
    Matrix3 e{};
    const Matrix3 to_eye{{{s, 0, c - s * centre.first}, {0, s, c - s * centre.second}, {0, 0, 1}}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) e[i][j] += to_eye[i][k] * image_to_board[k][j];
    return e;
  };
  const Point2d tip = project_point(image_to_board, 350, 290);
  struct Case {
    const char* kind;
    Matrix3 image_to_eye;
    int size, threshold;
  } cases[] = {{"front", eye(1.0, 200, {0, 0}), 400, 16}, {"detail_front", eye(4.0, 80, tip), 160, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const json whole = observe_board_plane_eye(reference, current, context, image_to_board, 0.0, nullptr,
                                               kNoVanishingPoint, c.image_to_eye, c.size, c.kind, c.threshold);
    const json window = observe_board_plane_eye(reference, current, context, image_to_board, 0.0, nullptr,
                                                kNoVanishingPoint, c.image_to_eye, c.size, c.kind, c.threshold, box);
    // Two abstentions would agree without comparing any reading, so a candidate is required first.
    ASSERT_EQ(whole["status"], "CANDIDATE") << whole.dump();
    for (const char* key : {"status", "reason", "field", "view_to_image"}) EXPECT_EQ(window[key], whole[key]) << key;
    EXPECT_EQ(window["evidence"]["component_pixels"], whole["evidence"]["component_pixels"]);
    EXPECT_EQ(window["evidence"]["new_edge_pixels"], whole["evidence"]["new_edge_pixels"]);
    EXPECT_NEAR(window["quality"].get<double>(), whole["quality"].get<double>(), 1e-9);
    for (const char* key : {"image_point", "view_point"})
      for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(window[key][i].get<double>(), whole[key][i].get<double>(), 1e-6) << key;
  }
}

}  // namespace
}  // namespace arwk
