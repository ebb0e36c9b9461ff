/*
 * Splits pairs of binary masks into added, removed and stationary pixels, allowing for a small
 * shift, and checks the parts against plain OpenCV operations. A pixel counts as unmoved when the
 * other mask, grown by an ellipse, covers it. That growth can run on the whole image or only on
 * the box around the set pixels, and both ways must agree at edges, for empty masks and for
 * regions of larger images. Repeated assignment must reuse buffers without leaving old pixels
 * behind or writing into shared ones.
 */
#include "observation/masks.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using arwk::json;

namespace {

int count(const cv::Mat& m) { return cv::countNonZero(m); }

// The size and type checks must come first, since cv::norm throws on images that do not match. Two
// empty images of the same type count as equal and never reach it.
bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// A dart-like thin line from (x, y) towards lower right.
cv::Mat dart(cv::Size size, cv::Point tip, int value = 255) {
  // The far end lies at tip + (30, 18), and cv::line clips what falls outside, so a tip near the
  // border gives a shorter dart instead of an error.
  cv::Mat m(size, CV_8UC1, cv::Scalar(0));
  cv::line(m, tip, tip + cv::Point(30, 18), cv::Scalar(value), 3);
  return m;
}

// The rules hold because a grown mask still contains the mask itself. Each previous pixel is
// either near the current mask (stationary) or not (removed), and an added pixel, being away from
// the grown previous mask, can't be a previous one.
void expect_partition(const arwk::Masks& m) {
  cv::Mat either;
  cv::bitwise_or(m.removed, m.stationary, either);
  EXPECT_TRUE(same(either, m.previous));
  cv::Mat both;
  cv::bitwise_and(m.removed, m.stationary, both);
  EXPECT_EQ(count(both), 0);
  cv::Mat new_and_old;
  cv::bitwise_and(m.added, m.previous, new_and_old);
  EXPECT_EQ(count(new_and_old), 0);
}

TEST(Masks, DefaultIsEmpty) {
  const arwk::Masks m;
  EXPECT_TRUE(m.previous.empty() && m.current.empty() && m.added.empty() && m.removed.empty() &&
              m.stationary.empty());
  EXPECT_TRUE(m.summary.is_null());
}

TEST(Masks, SummaryKeysAndTypes) {
  cv::Mat previous(40, 50, CV_8UC1, cv::Scalar(0));
  cv::Mat current = previous.clone();
  // The previous mask has 20 + 4 = 24 pixels and the current one 20 + 9 = 29. The shift by one
  // pixel is within the tolerance of 3, so the 20 count as stationary and not as removed and
  // added.
  previous(cv::Rect(5, 5, 4, 5)).setTo(1);   // 20 pixels, set by any non-zero value
  current(cv::Rect(6, 5, 4, 5)).setTo(200);  // the same, moved by one pixel
  current(cv::Rect(30, 20, 3, 3)).setTo(9);  // 9 new pixels
  previous(cv::Rect(30, 2, 2, 2)).setTo(7);  // 4 removed pixels
  const arwk::Masks m(previous, current, 3);
  // Comparing the text also pins the number types, which json equality would not, since 4 == 4.0
  // there. Keys come out in alphabetical order, and the fractions go through the same dump so that
  // their digits agree.
  EXPECT_EQ(m.summary.dump(),
            R"({"current_pixels":29,"new_pixels":9,"previous_pixels":24,"removed_fraction":)" +
                json(4.0 / 24).dump() + R"(,"removed_pixels":4,"retained_fraction":)" +
                json(20.0 / 24).dump() + R"(,"stationary_pixels":20,"tolerance_px":3})");
  for (const char* key : {"previous_pixels", "current_pixels", "new_pixels", "removed_pixels",
                          "stationary_pixels", "tolerance_px"})
    EXPECT_TRUE(m.summary.at(key).is_number_integer()) << key;
  EXPECT_TRUE(m.summary.at("removed_fraction").is_number_float());
  EXPECT_TRUE(m.summary.at("retained_fraction").is_number_float());
  // Inputs of 1, 7, 9 and 200 all come out as 255.
  EXPECT_EQ(cv::countNonZero(m.previous == 255), 24);
  EXPECT_EQ(cv::countNonZero(m.current == 255), 29);
  expect_partition(m);
}

TEST(Masks, EmptyPreviousAndEqualMasks) {
  const cv::Size size(120, 90);
  const cv::Mat empty(size, CV_8UC1, cv::Scalar(0));
  const cv::Mat d = dart(size, {20, 30});

  const arwk::Masks first(empty, d, 3);
  EXPECT_TRUE(same(first.added, first.current));
  // With no previous pixels the fractions have nothing to divide by; the result is defined as
  // nothing removed and everything retained.
  EXPECT_EQ(first.summary["removed_fraction"], 0.0);
  EXPECT_EQ(first.summary["retained_fraction"], 1.0);

  const arwk::Masks still(d, d, 3);
  EXPECT_EQ(count(still.added), 0);
  EXPECT_EQ(count(still.removed), 0);
  EXPECT_EQ(still.summary["retained_fraction"], 1.0);
  EXPECT_EQ(still.summary["stationary_pixels"], count(d));

  const arwk::Masks gone(d, empty, 3);
  EXPECT_TRUE(same(gone.removed, gone.previous));
  EXPECT_EQ(gone.summary["removed_fraction"], 1.0);
  EXPECT_EQ(gone.summary["retained_fraction"], 0.0);
}

struct MoveCase {
  // Used as the test's suffix, so each name must be unique in its suite and hold only letters,
  // digits and underscores.
  std::string name;
  cv::Point shift;
  bool stationary;
};

class MasksMovedDart : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MasksMovedDart, ToleranceIsTheSevenByEllipse) {
  const auto& c = GetParam();
  // Big enough that the dilation runs on the bounding box.
  const cv::Size size(400, 300);
  cv::Mat previous(size, CV_8UC1, cv::Scalar(0));
  // With a single pixel in each mask, the outcome depends only on whether the shift lies inside
  // the ellipse.
  previous.at<uint8_t>(150, 200) = 255;
  cv::Mat current(size, CV_8UC1, cv::Scalar(0));
  current.at<uint8_t>(150 + c.shift.y, 200 + c.shift.x) = 255;
  const arwk::Masks m(previous, current, 3);
  EXPECT_EQ(m.summary["stationary_pixels"], c.stationary ? 1 : 0);
  EXPECT_EQ(m.summary["removed_pixels"], c.stationary ? 0 : 1);
  EXPECT_EQ(m.summary["new_pixels"], c.stationary ? 0 : 1);
}

// The 7 × 7 ellipse reaches 3 pixels along the axes, (3, 1) and (2, 2), but not (3, 2).
INSTANTIATE_TEST_SUITE_P(
    Shifts, MasksMovedDart,
    ::testing::Values(MoveCase{"none", {0, 0}, true}, MoveCase{"right3", {3, 0}, true},
                      MoveCase{"up3", {0, -3}, true}, MoveCase{"knight", {3, 1}, true},
                      MoveCase{"diagonal2", {-2, 2}, true}, MoveCase{"right4", {4, 0}, false},
                      MoveCase{"off_ellipse", {3, 2}, false},
                      MoveCase{"diagonal3", {3, 3}, false}),
    [](const auto& info) { return info.param.name; });

TEST(Masks, DartMovedWithinToleranceStaysStationary) {
  const cv::Size size(320, 240);
  const cv::Mat before = dart(size, {100, 100});
  // The shift is (2, −1), inside the ellipse; the later (40, −40) is far outside it.
  const cv::Mat nudged = dart(size, {102, 99});
  const arwk::Masks small(before, nudged, 3);
  EXPECT_EQ(small.summary["removed_pixels"], 0);
  EXPECT_EQ(small.summary["new_pixels"], 0);
  const arwk::Masks moved(before, dart(size, {140, 60}), 3);
  EXPECT_EQ(moved.summary["stationary_pixels"], 0);
  EXPECT_EQ(moved.summary["removed_fraction"], 1.0);
  expect_partition(moved);
}

TEST(Masks, MismatchedSizesRaiseLibraryError) {
  EXPECT_THROW(arwk::Masks(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)),
                           cv::Mat(10, 11, CV_8UC1, cv::Scalar(1)), 3),
               cv::Exception);
}

struct DilateCase {
  std::string name;
  cv::Size size;
  std::vector<cv::Rect> blobs;
  int k;
  bool elliptic;
};

class DilatePaths : public ::testing::TestWithParam<DilateCase> {};

TEST_P(DilatePaths, BoxShortcutEqualsWholeImage) {
  const auto& c = GetParam();
  cv::Mat mask(c.size, CV_8UC1, cv::Scalar(0));
  // Clipping first keeps the region inside the mask, since cv::Mat throws on one that reaches
  // beyond it.
  for (const auto& r : c.blobs) mask(r & cv::Rect({0, 0}, c.size)).setTo(255);
  const cv::Mat whole = arwk::dilate_mask_whole(mask, c.k, c.elliptic);
  const cv::Mat boxed = arwk::dilate_mask(mask, c.k, c.elliptic);
  EXPECT_TRUE(same(boxed, whole));
  // The plain library dilation of the whole frame agrees too.
  const cv::Mat kernel = c.elliptic
                             ? cv::getStructuringElement(cv::MORPH_ELLIPSE, {c.k, c.k})
                             : cv::Mat::ones(c.k, c.k, CV_8U);
  cv::Mat reference;
  cv::dilate(mask, reference, kernel);
  EXPECT_TRUE(same(boxed, reference));
}

// The cases sit where a box shortcut could go wrong. The even kernel has no middle pixel and so
// reaches one pixel further on one side. The two corner pixels span the full width, so their
// padded box must be cut at the frame. In the case named for 65 percent the box measures 290 × 210
// = 60900 of 66000 pixels, about 92 percent.
INSTANTIATE_TEST_SUITE_P(
    Masks, DilatePaths,
    ::testing::Values(
        DilateCase{"centre_blob_ellipse7", {320, 240}, {{150, 100, 9, 4}}, 7, true},
        DilateCase{"centre_blob_square9", {320, 240}, {{150, 100, 9, 4}}, 9, false},
        DilateCase{"even_square8", {320, 240}, {{150, 100, 1, 1}, {160, 130, 3, 2}}, 8, false},
        DilateCase{"corner_pixels_clip_box", {256, 256}, {{0, 0, 1, 1}, {255, 0, 1, 1}}, 7, true},
        DilateCase{"bottom_right_edge", {300, 220}, {{290, 200, 10, 20}}, 15, true},
        DilateCase{"box_over_65_percent_whole_path", {300, 220}, {{5, 5, 2, 2}, {290, 210, 5, 5}},
                   7, true},
        DilateCase{"small_frame_whole_path", {100, 80}, {{40, 30, 5, 5}}, 7, true},
        DilateCase{"one_pixel_kernel", {320, 240}, {{10, 10, 3, 3}}, 1, true},
        DilateCase{"large_kernel", {512, 256}, {{250, 120, 2, 2}}, 31, true}),
    [](const auto& info) { return info.param.name; });

TEST(Dilate, EmptyLargeMaskAndOtherTypes) {
  const cv::Mat zero(256, 256, CV_8UC1, cv::Scalar(0));
  const cv::Mat out = arwk::dilate_mask(zero, 7, true);
  EXPECT_TRUE(same(out, zero));
  // Even with nothing to grow, the result has its own buffer, so writing to it can't change the
  // input.
  EXPECT_NE(out.data, zero.data);

  cv::Mat f(300, 300, CV_32FC1, cv::Scalar(0));
  f.at<float>(100, 100) = 1.0f;
  const cv::Mat fd = arwk::dilate_mask(f, 3, false);
  EXPECT_EQ(fd.type(), CV_32FC1);
  EXPECT_EQ(cv::countNonZero(fd), 9);
}

TEST(Dilate, RegionOfALargerImageReadsOnlyItself) {
  // Set pixels just outside the region must not leak in through either path.
  cv::Mat parent(600, 600, CV_8UC1, cv::Scalar(0));
  // The two fills leave a ring of set pixels, one wide, just around the region. OpenCV filters on
  // a submatrix normally read such neighbours from the parent image, and the ring would then show
  // up along the region's rim.
  parent(cv::Rect(99, 99, 402, 402)).setTo(255);
  parent(cv::Rect(100, 100, 400, 400)).setTo(0);
  parent.at<uint8_t>(300, 300) = 255;
  const cv::Mat roi = parent(cv::Rect(100, 100, 400, 400));
  const cv::Mat boxed = arwk::dilate_mask(roi, 7, true);
  // The clone has no parent to read from, so it gives the count free of outside pixels.
  EXPECT_EQ(count(boxed), count(arwk::dilate_mask(roi.clone(), 7, true)));
  // By rows that is 1 + 5 + 7 + 7 + 7 + 5 + 1.
  EXPECT_EQ(count(boxed), 33);  // the 7 × 7 ellipse has 33 pixels
  EXPECT_EQ(count(arwk::dilate_mask_whole(roi, 7, true)), 33);
}

}  // namespace

// Assigning again writes into the object's own images, equal to a fresh split; images that
// someone else still holds are never written.
TEST(Masks, AssignReusesItsImagesButNotOnesHeldElsewhere) {
  const cv::Size size(640, 480);
  const cv::Mat a = dart(size, {100, 100}), b = dart(size, {300, 200});
  cv::Mat ab;
  cv::bitwise_or(a, b, ab);
  arwk::Masks m(a, ab, 3);
  // An unchanged data pointer after assign shows that the buffer was written again and not
  // replaced.
  const uchar* own = m.added.data;
  m.assign(ab, b, 3);
  const arwk::Masks fresh(ab, b, 3);
  EXPECT_EQ(m.added.data, own);
  for (auto [x, y] : {std::pair{&m.previous, &fresh.previous}, {&m.current, &fresh.current}, {&m.added, &fresh.added},
                      {&m.removed, &fresh.removed}, {&m.stationary, &fresh.stationary}})
    EXPECT_TRUE(same(*x, *y));
  EXPECT_EQ(m.summary, fresh.summary);

  // Copying a cv::Mat shares its pixels, so m and held now point to the same buffers. The next
  // assign must give m new ones, or held would change as well; the clone keeps the old pixels for
  // comparison.
  const arwk::Masks held = m;
  const cv::Mat held_removed = held.removed.clone();
  m.assign(a, ab, 3);
  EXPECT_NE(m.removed.data, held.removed.data);
  EXPECT_TRUE(same(held.removed, held_removed));
  EXPECT_TRUE(same(m.added, arwk::Masks(a, ab, 3).added));
}

// One object split again and again, each split the whole image's: the difference with the grown
// other mask, at the frame's edges and corners, with either mask empty, and with nothing left
// over of the split before.
TEST(Masks, EachSplitIsTheWholeImages) {
  const cv::Size size(640, 480);
  const cv::Mat none(size, CV_8UC1, cv::Scalar(0));
  const auto both = [](const cv::Mat& a, const cv::Mat& b) { return cv::Mat(a | b); };
  // Values of 7 and 9 stand for set pixels just as 255 does. The dart at x = 630 would end at 660
  // and is cut at the 640 px edge.
  const struct {
    const char* name;
    cv::Mat previous, current;
  } cases[] = {
      {"far_apart_pieces", both(dart(size, {5, 5}), dart(size, {600, 450})), dart(size, {320, 240})},
      {"moved_at_the_corner", dart(size, {0, 0}), dart(size, {2, 1}, 7)},
      {"at_the_right_edge", dart(size, {630, 100}), dart(size, {620, 470})},
      {"first_dart", none, dart(size, {200, 200})},
      {"all_gone", dart(size, {200, 200}, 9), none},
      {"nothing", none, none},
  };
  const cv::Mat grow = cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7});
  // One object serves all the cases in turn, so pixels left over from one split would show in the
  // next, above all in the last case, where every part must be empty.
  arwk::Masks m;
  for (const auto& c : cases) {
    m.assign(c.previous, c.current, 3);
    const cv::Mat previous = c.previous > 0, current = c.current > 0;
    cv::Mat near_previous, near_current, added, removed, stationary;
    cv::dilate(previous, near_previous, grow);
    cv::dilate(current, near_current, grow);
    // On masks of 0 and 255 the saturating subtract acts as "and not": 255 − 255 and 0 − 255 both
    // give 0.
    cv::subtract(current, near_previous, added);
    cv::subtract(previous, near_current, removed);
    cv::bitwise_and(previous, near_current, stationary);
    EXPECT_TRUE(same(m.previous, previous)) << c.name;
    EXPECT_TRUE(same(m.current, current)) << c.name;
    EXPECT_TRUE(same(m.added, added)) << c.name;
    EXPECT_TRUE(same(m.removed, removed)) << c.name;
    EXPECT_TRUE(same(m.stationary, stationary)) << c.name;
    EXPECT_EQ(m.summary["new_pixels"], count(added)) << c.name;
    EXPECT_EQ(m.summary["stationary_pixels"], count(stationary)) << c.name;
  }
}
