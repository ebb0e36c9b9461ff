/*
 * Fits a straight axis to the pixels of one component and returns null as soon as a shape test
 * fails. The points are centred and their main direction found by SVD, then cut into sections
 * across it. Narrow sections are reduced to median centres, the longest run of them is chosen, and
 * a robust line through those centres gives the record. Wide parts of the component therefore do
 * not pull on the line.
 */
#include "observation/axis_fit.h"

#include <cmath>
#include <map>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"

namespace arwk {
namespace {

constexpr size_t kMinPoints = 80;
constexpr float kMinElongation = 1.6f;
constexpr float kSectionLengthPx = 4.0f;
constexpr size_t kMinSectionPoints = 3;
constexpr float kMaxSectionWidthPx = 16.0f;
// Largest key difference inside one run: keys 5 and 8 stay together, with two sections missing
// between them, while 5 and 9 split.
constexpr int kMaxKeyGap = 3;
constexpr size_t kMinRunSections = 6;
constexpr float kMaxResidualRmsPx = 3.0f;

json float_pair(float x, float y) {
  return json::array({static_cast<double>(x), static_cast<double>(y)});
}

}  // namespace

json fit_axis_candidate(const std::vector<cv::Point2d>& points, float min_span_px) {
  const size_t n = points.size();
  if (n < kMinPoints) return nullptr;

  cv::Mat centred(static_cast<int>(n), 2, CV_32F);
  float sum_x = 0.0f, sum_y = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(points[i].x), y = static_cast<float>(points[i].y);
    centred.at<float>(static_cast<int>(i), 0) = x;
    centred.at<float>(static_cast<int>(i), 1) = y;
    sum_x += x;
    sum_y += y;
  }
  const float inv_n = 1.0f / static_cast<float>(n);
  const float mx = sum_x * inv_n, my = sum_y * inv_n;
  for (int i = 0; i < static_cast<int>(n); ++i) {
    centred.at<float>(i, 0) -= mx;
    centred.at<float>(i, 1) -= my;
  }

  cv::Mat w, u, vt;
  // The singular values come in descending order, so the first row of vt is the direction of
  // greatest spread. This holds only because the mean was subtracted first.
  cv::SVD::compute(centred, w, u, vt);
  const float s0 = w.at<float>(0), s1 = w.at<float>(1);
  // Ratio of the spread along the main direction to that across it; the lower bound on s1 avoids
  // dividing by zero for collinear points.
  const float elongation = s0 / std::max(s1, 1e-6f);
  if (elongation < kMinElongation) return nullptr;
  const float vx = vt.at<float>(0, 0), vy = vt.at<float>(0, 1);

  std::vector<float> along(n), across(n);
  float a_min = 1e30f;
  for (int i = 0; i < static_cast<int>(n); ++i) {
    const float cx = centred.at<float>(i, 0), cy = centred.at<float>(i, 1);
    along[i] = cx * vx + cy * vy;
    across[i] = cx * -vy + cy * vx;
    a_min = std::min(a_min, along[i]);
  }

  std::map<int, std::vector<size_t>> sections;
  // Keys count from the lowest projection, so they start at 0: a point 9.5 px further along falls
  // in section 2.
  for (size_t i = 0; i < n; ++i)
    sections[static_cast<int>(std::floor((along[i] - a_min) * (1.0f / kSectionLengthPx)))].push_back(i);

  std::map<int, cv::Point2f> narrow;
  for (const auto& [key, members] : sections) {
    if (members.size() < kMinSectionPoints) continue;
    float lo = 1e30f, hi = -1e30f;
    for (size_t i : members) {
      lo = std::min(lo, across[i]);
      hi = std::max(hi, across[i]);
    }
    if (hi - lo > kMaxSectionWidthPx) continue;
    std::vector<double> xs, ys;
    xs.reserve(members.size());
    ys.reserve(members.size());
    for (size_t i : members) {
      xs.push_back(points[i].x);
      ys.push_back(points[i].y);
    }
    // The centre is taken from the original image coordinates, not the centred ones, so the fitted
    // line needs no shift back. Medians keep a few stray pixels from moving it.
    narrow[key] = cv::Point2f(static_cast<float>(percentile(std::move(xs), 50)),
                              static_cast<float>(percentile(std::move(ys), 50)));
  }
  if (narrow.empty()) return nullptr;

  std::vector<std::vector<int>> runs;
  for (const auto& entry : narrow) {
    if (runs.empty() || entry.first - runs.back().back() > kMaxKeyGap) runs.emplace_back();
    runs.back().push_back(entry.first);
  }
  const std::vector<int>* chosen = &runs.front();
  // The extent in keys decides, not the number of sections; on a tie the earlier run stays.
  for (const auto& run : runs)
    if (run.back() - run.front() > chosen->back() - chosen->front()) chosen = &run;
  if (chosen->size() < kMinRunSections) return nullptr;

  std::vector<cv::Point2f> centres;
  centres.reserve(chosen->size());
  for (int key : *chosen) centres.push_back(narrow.at(key));
  cv::Vec4f fitted;
  cv::fitLine(centres, fitted, cv::DIST_HUBER, 0, 0.01, 0.01);
  float dx = fitted[0], dy = fitted[1];
  const float ox = fitted[2], oy = fitted[3];
  // A line has no sign of its own, so one is fixed: downwards in the image, or to the right when
  // horizontal. It does not tell which end is the tip, hence "direction_resolved" is false.
  if (dy < 0.0f || (dy == 0.0f && dx < 0.0f)) {
    dx = -dx;
    dy = -dy;
  }

  float t_min = 1e30f, t_max = -1e30f, r2 = 0.0f;
  for (const auto& q : centres) {
    const float t = (q.x - ox) * dx + (q.y - oy) * dy;
    const float r = (q.x - ox) * -dy + (q.y - oy) * dx;
    t_min = std::min(t_min, t);
    t_max = std::max(t_max, t);
    r2 += r * r;
  }
  const float rms = std::sqrt(r2 / static_cast<float>(centres.size()));
  const float span = t_max - t_min;
  // Six adjacent sections span only about 20 px between their centres, so the default minimum of
  // 35 px asks for a longer run.
  if (span < min_span_px || rms > kMaxResidualRmsPx) return nullptr;

  json record = json::object();
  record["status"] = "AXIS_CANDIDATE";
  record["origin_px"] = float_pair(ox, oy);
  record["direction_xy"] = float_pair(dx, dy);
  record["support_endpoints_px"] = json::array(
      {float_pair(ox + t_min * dx, oy + t_min * dy), float_pair(ox + t_max * dx, oy + t_max * dy)});
  record["support_span_px"] = static_cast<double>(span);
  record["center_residual_rms_px"] = static_cast<double>(rms);
  record["narrow_sections"] = static_cast<unsigned>(chosen->size());
  record["component_elongation"] = static_cast<double>(elongation);
  record["direction_resolved"] = false;
  record["tip"] = nullptr;
  record["score"] = nullptr;
  record["position_uncertainty_mm"] = nullptr;
  record["angular_uncertainty_deg"] = nullptr;
  record["warning"] = "FIT_RESIDUAL_IS_NOT_MEASUREMENT_UNCERTAINTY";
  return record;
}

}  // namespace arwk
