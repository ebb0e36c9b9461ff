/*
 * Finds the red and green beds of a board in a BGR image and fits an ellipse to their outer
 * boundary. The masks come from HSV thresholds and are cleaned by opening and by component size;
 * one variant also asks for the other colour close by. The fit takes such a mask, keeps its
 * largest group of beds and refits the hull points while dropping outliers. It throws
 * CalibrationError when there is too little to fit or the shape is implausible.
 */
#include "calibration/colour_beds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"

namespace arwk {

namespace {

// Limits on OpenCV's 8-bit HSV scale, where hue runs from 0 to 179 in steps of two degrees. Red
// continues from kRedHueWrapMin upwards, so hue 175 (350°) and hue 5 (10°) can both be red.
struct BedThresholds {
  int red_hue_max, red_sat_min, red_val_min;
  int green_hue_min, green_sat_min, green_val_min;
};

constexpr BedThresholds kPlainBeds{10, 90, 50, 35, 70, 40};
constexpr BedThresholds kIlluminatedBeds{23, 100, 150, 58, 55, 180};
constexpr int kRedHueWrapMin = 170;
constexpr int kGreenHueMax = 95;
constexpr int kMinBedComponentPx = 150;
constexpr int kMinBoundaryPoints = 8;
constexpr double kMinEllipseAxisPx = 80.0;
constexpr double kMaxEllipseAxisRatio = 4.0;
constexpr int kAlternationReachPx = 7;  // across a wire between two beds

// Points of the set within t px of the ellipse, measured along its normalised radius.
std::vector<cv::Point2f> ellipse_inliers(const std::vector<cv::Point2f>& points,
                                         const cv::RotatedRect& e, double t) {
  const double cx = e.center.x, cy = e.center.y;
  const double w = e.size.width, h = e.size.height;
  const double theta = e.angle * CV_PI / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double m = std::min(w, h) / 2.0;
  std::vector<cv::Point2f> inliers;
  for (const cv::Point2f& q : points) {
    const double dx = q.x - cx, dy = q.y - cy;
    const double u = (c * dx + s * dy) / (w / 2.0);
    const double v = (c * dy - s * dx) / (h / 2.0);
    // rho is 1 on the ellipse, and the gap is scaled by the shorter semi-axis. With semi-axes 200
    // and 100, a point 210 out on the long axis has rho 1.05 and counts as 5 px off, so it passes
    // t 8 and fails t 4.
    const double rho = std::hypot(u, v);
    if (std::abs(rho * m - m) < t) inliers.push_back(q);
  }
  return inliers;
}

}  // namespace

namespace {

// Red and green bed pixels (255) of a BGR image, each opened 3×3.
void red_and_green(const cv::Mat& image, bool illuminated, cv::Mat& red_mask, cv::Mat& green_mask) {
  const BedThresholds& t = illuminated ? kIlluminatedBeds : kPlainBeds;
  cv::Mat hsv;
  cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
  red_mask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(0));
  green_mask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < hsv.rows; ++y) {
    const cv::Vec3b* row = hsv.ptr<cv::Vec3b>(y);
    uchar* r = red_mask.ptr<uchar>(y);
    uchar* g = green_mask.ptr<uchar>(y);
    for (int x = 0; x < hsv.cols; ++x) {
      const int hue = row[x][0], sat = row[x][1], val = row[x][2];
      if ((hue <= t.red_hue_max || hue >= kRedHueWrapMin) && sat >= t.red_sat_min && val >= t.red_val_min) r[x] = 255;
      if (hue >= t.green_hue_min && hue <= kGreenHueMax && sat >= t.green_sat_min && val >= t.green_val_min) g[x] = 255;
    }
  }
}

// Clears the components of mask below 150 pixels, and with `touching` set also those that
// have no pixel of `touching`.
void keep_components(cv::Mat& mask, const cv::Mat* touching) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
  std::vector<uchar> touches(static_cast<size_t>(count), touching ? 0 : 1);
  if (touching)
    for (int y = 0; y < mask.rows; ++y) {
      const int* lab = labels.ptr<int>(y);
      const uchar* t = touching->ptr<uchar>(y);
      for (int x = 0; x < mask.cols; ++x)
        if (lab[x] > 0 && t[x]) touches[static_cast<size_t>(lab[x])] = 1;
    }
  std::vector<uchar> keep(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; ++i)
    keep[static_cast<size_t>(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= kMinBedComponentPx && touches[static_cast<size_t>(i)] ? 255 : 0;
  for (int y = 0; y < mask.rows; ++y) {
    const int* lab = labels.ptr<int>(y);
    uchar* out = mask.ptr<uchar>(y);
    for (int x = 0; x < mask.cols; ++x) out[x] = lab[x] > 0 ? keep[static_cast<size_t>(lab[x])] : 0;
  }
}

}  // namespace

cv::Mat coloured_bed_mask(const cv::Mat& image, bool illuminated) {
  cv::Mat red, green;
  red_and_green(image, illuminated, red, green);
  cv::Mat mask = red | green;
  // Opening comes before the area test, so that specks and bridges thinner than 3 px neither count
  // nor join two areas.
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::Mat::ones(3, 3, CV_8U));
  keep_components(mask, nullptr);
  return mask;
}

cv::Mat alternating_bed_mask(const cv::Mat& image, bool illuminated) {
  cv::Mat red, green;
  red_and_green(image, illuminated, red, green);
  const cv::Mat open = cv::Mat::ones(3, 3, CV_8U), near = cv::Mat::ones(kAlternationReachPx, kAlternationReachPx, CV_8U);
  cv::morphologyEx(red, red, cv::MORPH_OPEN, open);
  cv::morphologyEx(green, green, cv::MORPH_OPEN, open);
  cv::Mat near_red, near_green;
  // Both neighbourhoods are taken before either mask is filtered, so a bed later removed for its
  // size still counts as a neighbour. The 7×7 kernel reaches 3 px to each side.
  cv::dilate(red, near_red, near);
  cv::dilate(green, near_green, near);
  // Beds of one colour with a bed of the other across a wire.
  keep_components(red, &near_green);
  keep_components(green, &near_red);
  return red | green;
}

cv::RotatedRect fit_bed_ellipse(const cv::Mat& mask) {
  cv::Mat dilated;
  // Growing by 4 px joins beds that a wire separates into one component. The AND with mask below
  // takes the growth away again, which would otherwise widen the ellipse.
  cv::dilate(mask, dilated, cv::Mat::ones(9, 9, CV_8U));
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(dilated, labels, stats, centroids, 8);
  if (count <= 1) throw CalibrationError("NO_COLOURED_BEDS");
  int best = 1;
  for (int i = 2; i < count; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)) best = i;
  cv::Mat region = (labels == best) & mask;

  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  std::vector<cv::Point2f> points;
  for (const auto& contour : contours) {
    if (contour.size() < 5) continue;
    for (const cv::Point& p : contour) points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  if (static_cast<int>(points.size()) < kMinBoundaryPoints) throw CalibrationError("OUTER_BOUNDARY_TOO_SMALL");
  std::vector<cv::Point2f> hull;
  // The hull leaves out the inner ring edges and the notches between beds, which would pull the
  // ellipse inwards.
  cv::convexHull(points, hull);
  if (static_cast<int>(hull.size()) < kMinBoundaryPoints) throw CalibrationError("OUTER_BOUNDARY_TOO_SMALL");

  cv::RotatedRect ellipse = cv::fitEllipse(hull);
  std::vector<cv::Point2f> set = hull;
  // Each pass refits to the points near the last ellipse under a tighter limit, and dropped points
  // do not return. If fewer than 8 would remain, the previous ellipse stands.
  for (const double t : {8.0, 4.0, 2.5}) {
    std::vector<cv::Point2f> inliers = ellipse_inliers(set, ellipse, t);
    if (static_cast<int>(inliers.size()) < kMinBoundaryPoints) break;
    set = std::move(inliers);
    ellipse = cv::fitEllipse(set);
  }

  const double w = ellipse.size.width, h = ellipse.size.height;
  // The sizes are full axis lengths: 400 by 90 fails with a ratio of 4.4, 300 by 80 passes with
  // 3.75.
  if (std::min(w, h) < kMinEllipseAxisPx || std::max(w, h) / std::max(std::min(w, h), 1e-6) > kMaxEllipseAxisRatio)
    throw CalibrationError("IMPLAUSIBLE_ELLIPSE");
  return ellipse;
}

}  // namespace arwk
