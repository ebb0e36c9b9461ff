/*
 * Chooses between the candidate fields of a dart near a wire by the bed colour each camera sees at
 * the tip. The choice is attempted only when the point is close enough to a wire and the
 * candidates' expected colours all differ. Each usable camera then samples the colour around the
 * tip and votes for the matching candidate, weighted by its resolution across the rings. The
 * returned record gives the outcome and a reason for every path, and the input score is not
 * modified.
 */
#include "observation/tip_candidates.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/names.h"
#include "observation/bed_colour.h"

namespace arwk {
namespace {

constexpr double kWireLimitMinMm = 1.5;
constexpr double kWireLimitSigmas = 1.5;
// In board millimetres: a line vote farther than this from the scored point is not taken as the
// same tip.
constexpr double kVoteReachMm = 6.0;
constexpr int kSampleRadiusPx = 2;
// Share of the matching weight the leading candidate needs; being above one half, it can be met by
// one candidate only.
constexpr double kSelectShare = 0.6;

// The scale is a power of ten: 100 keeps two decimals, so 1.234 becomes 1.23. Used for the record
// only; decisions use unrounded values.
double round_to(double v, double scale) { return std::round(v * scale) / scale; }

struct Tip {
  Point2d image_point;
  // Points to a string literal, so nothing has to be freed.
  const char* source;
};

// The image point of the slot's valid vote nearest the scored point, else its projection.
Tip find_tip(const json& view_result, const Point2d& point, const Matrix3& homography) {
  const json* best = nullptr;
  double best_mm = kVoteReachMm;
  bool found = false;
  const auto votes = view_result.is_object() ? view_result.find("votes") : view_result.end();
  if (view_result.is_object() && votes != view_result.end() && votes->is_array()) {
    for (const json& vote : *votes) {
      if (!vote.is_object()) throw json::type_error::create(302, "vote is not an object", &vote);
      // A vote that does not say it votes is taken as abstaining.
      const auto abstention = vote.find("abstention");
      if (abstention == vote.end() || abstention->get<bool>()) continue;
      const auto vp = vote.find("point");
      if (vp == vote.end() || vp->is_null() || !vote.contains("image_point")) continue;
      const Point2d p = point_from_json(*vp);
      const double d = std::hypot(p.first - point.first, p.second - point.second);
      // The found test admits a first vote at exactly 6 mm, which d < best_mm alone would refuse
      // as best_mm starts there. On equal distances the earlier vote stays.
      if (d <= kVoteReachMm && (!found || d < best_mm)) {
        best = &vote;
        best_mm = d;
        found = true;
      }
    }
  }
  if (best) return {point_from_json(best->at("image_point")), "LINE_VOTE"};
  return {project_point(homography, point.first, point.second), "PROJECTION"};
}

// Pixels per millimetre along the board radius at the point.
double radial_scale_px_per_mm(const Point2d& point, const Matrix3& homography) {
  const double length = std::hypot(point.first, point.second);
  // At the board's centre the radius has no direction, so a fixed one avoids dividing by zero.
  Point2d u{0.0, 1.0};
  if (length > 1e-6) u = {point.first / length, point.second / length};
  const Point2d a = project_point(homography, point.first - u.first, point.second - u.second);
  const Point2d b = project_point(homography, point.first + u.first, point.second + u.second);
  // The two projections lie 2 mm apart on the board, so half their pixel distance is the scale per
  // millimetre.
  return 0.5 * std::hypot(b.first - a.first, b.second - a.second);
}

}  // namespace

// The three arrays share one camera order, that of g_camera_labels. If support is an object, only
// cameras it marks as supported may vote; if it is anything else, this filter is off.
json select_tip_candidates(const json& scored, const Point2d& point,
                           const std::array<json, 3>& view_results,
                           const std::array<cv::Mat, 3>& bed_frames,
                           const std::array<Matrix3, 3>& homographies, const json& sigma,
                           const json& support) {
  std::vector<std::string> candidates;
  const auto listed = scored.find("candidates");
  if (listed != scored.end() && listed->is_array())
    for (const json& label : *listed) candidates.push_back(label.get<std::string>());
  double s = sigma.is_number() ? sigma.get<double>() : 0.0;
  // std::max would pass a NaN on as the limit, and the comparison with it below would never reject
  // a point.
  if (std::isnan(s)) s = 0.0;
  // A sigma of 2 mm gives a limit of 3 mm; 0.5 mm would give 0.75, so the minimum of 1.5 applies.
  const double limit = std::max(kWireLimitSigmas * s, kWireLimitMinMm);

  // Filled before the first check, so that early returns carry these keys too.
  json record = json::object();
  record["applied"] = false;
  record["candidates"] = candidates;
  record["limit_mm"] = limit;
  record["cameras"] = json::object();
  record["selected"] = nullptr;
  const auto wire = scored.find("nearest_wire_mm");
  record["wire_mm"] = wire != scored.end() ? *wire : json(nullptr);
  const json& wire_mm = record["wire_mm"];
  if (candidates.size() < 2 || !wire_mm.is_number() || wire_mm.get<double>() > limit) {
    record["reason"] = "NOT_AT_WIRE";
    return record;
  }

  std::vector<std::string> expected;
  std::set<std::string> distinct;
  for (const auto& label : candidates) {
    expected.push_back(expected_bed_colour(label));
    distinct.insert(expected.back());
  }
  // Two candidates with the same expected colour leave the set smaller than the list, and a colour
  // vote could not tell them apart.
  if (distinct.count("") || distinct.size() < candidates.size()) {
    record["reason"] = "COLOUR_CANNOT_SEPARATE";
    return record;
  }

  std::vector<double> scores(candidates.size(), 0.0);
  double total = 0.0;
  int voters = 0;
  for (size_t i = 0; i < 3; ++i) {
    const std::string& label = g_camera_labels[i];
    if (support.is_object()) {
      const json entry = support.value(label, json::object());
      // A camera with no entry counts as unsupported. It is listed as excluded and adds no weight.
      if (!(entry.is_object() && entry.value("supported", false) == true)) {
        record["cameras"][label] = {{"excluded", true},
                                    {"reason", "NO_CONFIRMED_TIP_AT_SCORED_POSITION"}};
        continue;
      }
    }
    const cv::Mat& frame = bed_frames[i];
    if (frame.empty() || frame.channels() != 3) continue;
    const Tip tip = find_tip(view_results[i], point, homographies[i]);
    const auto [colour, patch] = sample_bed_colour(frame, tip.image_point.first,
                                                   tip.image_point.second, kSampleRadiusPx);
    const double w = radial_scale_px_per_mm(point, homographies[i]);
    record["cameras"][label] = {{"colour", colour.empty() ? json(nullptr) : json(colour)},
                                {"tip_px", point_to_json(tip.image_point)},
                                {"source", tip.source},
                                {"weight_px_per_mm", round_to(w, 100.0)},
                                {"patch", patch}};
    // The camera is recorded before this check, so an unreadable colour still appears there as
    // null.
    if (colour.empty()) continue;
    for (size_t c = 0; c < candidates.size(); ++c) {
      // Expected colours are distinct here, so at most one candidate matches. A colour that
      // matches none adds nothing to total and does not lower the winner's share.
      if (expected[c] != colour) continue;
      scores[c] += w;
      total += w;
      ++voters;
      break;
    }
  }

  json score_record = json::object();
  json expected_record = json::object();
  for (size_t c = 0; c < candidates.size(); ++c) {
    score_record[candidates[c]] = round_to(scores[c], 100.0);
    expected_record[candidates[c]] = expected[c];
  }
  record["scores"] = score_record;
  record["expected"] = expected_record;
  record["voters"] = voters;
  // Also reached when colours were read but none matched a candidate; it keeps the division for
  // the share from dividing by zero.
  if (total == 0.0) {
    record["reason"] = "NO_COLOUR_READABLE";
    return record;
  }
  size_t best = 0;
  for (size_t c = 1; c < candidates.size(); ++c)
    if (scores[c] > scores[best]) best = c;
  // With weights 2.0 and 1.5 for one field against 1.0, the share is 3.5 / 4.5 = 0.778 and the
  // field is selected. With 2.0 against 1.5 it is 0.571, and nothing is.
  if (scores[best] >= kSelectShare * total) {
    record["applied"] = true;
    record["selected"] = candidates[best];
    record["share"] = round_to(scores[best] / total, 1000.0);
    record["reason"] = "BED_COLOUR_AT_TIP";
  } else {
    record["reason"] = "COLOURS_DISAGREE";
  }
  return record;
}

json select_tip_candidates(const json& scored, const Point2d& point,
                           const std::array<json, 3>& view_results,
                           const std::array<Camera, 3>& cameras,
                           const std::array<Matrix3, 3>& homographies, const json& sigma,
                           const json& support) {
  // Copying a cv::Mat copies only its header, so the frames share their pixels with the cameras.
  const std::array<cv::Mat, 3> frames{cameras[0].frame_bgr, cameras[1].frame_bgr,
                                      cameras[2].frame_bgr};
  return select_tip_candidates(scored, point, view_results, frames, homographies, sigma, support);
}

}  // namespace arwk
