/*
 * Turns a BGR image and a JSON request into a reply with the homography that maps board
 * millimetres to image pixels. A request whose "initial" is an array starts from that matrix;
 * otherwise ellipses around the coloured beds or through landmarks seed several candidates, and
 * the best ranked one goes on. Both paths refine on ring edges first and wire ridges second, then
 * compare the result with the board's colours. The colour path settles the sector numbering last,
 * since rings and wires coincide after a turn by whole sectors. The lens term is fitted only for
 * an accepted result.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/board_orientation.h"
#include "calibration/board_pattern.h"
#include "calibration/calibrate.h"
#include "calibration/calibration_error.h"
#include "calibration/colour_beds.h"
#include "calibration/homography_fit.h"
#include "calibration/quality_gate.h"
#include "calibration/ring_refinement.h"
#include "calibration/wire_families.h"
#include "calibration/wire_ridges.h"
#include "engine/json_points.h"

namespace arwk {

namespace {

using nlohmann::json;

constexpr double kRingRadiusMm = 170.0;
constexpr double kMaxRingShiftPx = 15.0;
constexpr double kMaxClickRadiusMm = 200.0;
constexpr double kMaxClickErrorDeg = 9.0;
constexpr double kUpProbeRadiusMm = 135.0;
constexpr double kMaxLandmarkOffRingMm = 4.0;
constexpr int kMinLandmarksForOrder = 4;
constexpr double kNoLandmarkMedianMm = 99.0;
constexpr int kWireCount = 20;
constexpr const char* kMarkerMethod = "ML_MARKERS + RING_EDGE_HOMOGRAPHY_REFINEMENT";
constexpr const char* kColourMethod = "COLOUR_ELLIPSE + PERIODIC_WIRES + RING_EDGE_HOMOGRAPHY_REFINEMENT";

// One seed ellipse and line limit carried through the stages. Each stage keeps its matrix: the
// reply shows initial_h, the lens fit starts from edge_h, and ranking and orientation use
// refined_h.
struct CalibrationCandidate {
  std::string name;
  cv::RotatedRect ellipse;
  Matrix3 initial_h{};
  Matrix3 edge_h{};  // after the ring edges, before the wire ridges
  Matrix3 refined_h{};
  json initial_info;
  json report;
  double landmark_median_mm = kNoLandmarkMedianMm;
  int landmark_count = 0;
  bool pattern_ok = false;  // the beds show the board's colours in one of the two sector phases
};

// Largest move, in image pixels, that the wire ridges may give to a point on the 170 mm ring; it
// is compared with the worst of the twenty points, not their mean.
constexpr double kMaxRidgeShiftPx = 6.0;
// The wire homography gives way to the one nearest the lens term when it lies this far from it,
// and this many times further than the term bends away from any homography.
constexpr double kMinOffLensPx = 1.0;
constexpr double kOffLensPerBending = 2.5;

// Wire angles in degrees, 18 apart: k 0 gives -81, k 5 gives 9 and k 19 gives 261, which is the
// same as -99. The wires at -99 and -81 enclose the sector centred on -90, the one labelled 20
// here.
double wire_angle_deg(int k) { return -81.0 + 18.0 * k; }

Point2d project(const Matrix3& h, const Point2d& p) { return project_point(h, p.first, p.second); }

double distance(const Point2d& a, const Point2d& b) { return std::hypot(a.first - b.first, a.second - b.second); }

// Number from a report key, or the fallback when it is missing.
double report_number(const json& report, const char* key, double fallback) {
  return report.contains(key) ? report.at(key).get<double>() : fallback;
}

// The four points are the ring crossings of wires 0, 5, 10 and 15, a quarter turn apart. No three
// of them lie on a line, so they are enough to recompute the homography.
void add_common_reply(json& reply, const Matrix3& h) {
  json points = json::array();
  for (const double a : {-81.0, 9.0, 99.0, 189.0}) points.push_back(point_to_json(project(h, board_circle_point(kRingRadiusMm, a))));
  reply["board_to_image"] = matrix3_to_json(h);
  reply["points_px"] = points;
  reply["bull_px"] = point_to_json(project_point(h, 0.0, 0.0));
}

// The lens term beside the homography: k1 of a lens about the image centre and the homography
// of the ideal image that goes with it; for a calibration without a fitted term, k1 0 with h.
json lens_reply(const Matrix3& h, const LensFit* fit) {
  if (fit == nullptr) return json{{"k1", 0.0}, {"board_to_image", matrix3_to_json(h)}};
  return json{{"k1", fit->lens.k1},
              {"board_to_image", matrix3_to_json(fit->h)},
              {"rms_px", fit->rms_px},
              {"fitted_k1", fit->fitted_k1},
              {"homography_rms_px", fit->homography_rms_px}};
}

std::string pattern_rejection(const BoardPatternCheck& p) {
  return "BOARD_PATTERN_MISMATCH: nur " + std::to_string(p.matched) + " von " + std::to_string(p.checked) +
         " Feldern zeigen durch die Kalibrierung die Farben der Scheibe (mindestens 80 %)";
}

// Moves the edge-refined homography onto the wires' centre lines where they show; keeps the
// edge result where they do not, or where the wires would move the board by more than a wire gap.
void refine_on_wires(const cv::Mat& gray, Matrix3& h, json& report) {
  // Ridge results go into locals first, so that h and report change together at the end or not at
  // all; a mixed pair would give figures for a homography the caller does not hold.
  json ridge_report;
  Matrix3 ridged;
  try {
    ridged = refine_on_wire_ridges(gray, h, ridge_report);
  } catch (const CalibrationError&) {
    return;
  }
  double shift = 0.0;
  for (int k = 0; k < kWireCount; ++k) {
    const Point2d p = board_circle_point(kRingRadiusMm, wire_angle_deg(k));
    shift = std::max(shift, distance(project(h, p), project(ridged, p)));
  }
  if (shift > kMaxRidgeShiftPx) return;
  // A ridge fit that fails the gate is refused only if the edge fit passes it. When both fail, the
  // ridge fit still replaces the edge fit.
  if (!calibration_quality_ok(ridge_report) && calibration_quality_ok(report)) return;
  h = ridged;
  report = ridge_report;
}

// Starts from a homography that already has its sector numbering, so orient is not called and the
// colour check uses turn 0 alone. h stays at the given matrix unless the refinement succeeds and
// keeps within the shift limit; either failure leaves a reason for the rejection text.
json marker_method(const cv::Mat& image, const cv::Mat& gray, const json& request) {
  const Matrix3 h0 = matrix3_from_json(request.at("initial"));
  json report{{"initial_source", "ML_MARKERS"}};
  bool refined = false;
  double shift = 0.0;
  Matrix3 h = h0;
  std::string refinement_reason;
  try {
    json refinement;
    Matrix3 h1 = refine_on_ring_edges(gray, h0, refinement);
    refine_on_wires(gray, h1, refinement);
    double sum = 0.0;
    for (int k = 0; k < kWireCount; ++k) {
      const Point2d p = board_circle_point(kRingRadiusMm, wire_angle_deg(k));
      sum += distance(project(h0, p), project(h1, p));
    }
    shift = sum / kWireCount;
    if (shift <= kMaxRingShiftPx) {
      h = h1;
      refined = true;
      // Copied only after the shift test, so that the report of a refused refinement does not give
      // figures for a matrix that is not returned.
      for (const auto& [key, value] : refinement.items()) report[key] = value;
    } else {
      refinement_reason = "RING_SHIFT_" + std::to_string(std::lround(shift)) + "_PX";
      report["refinement_rejected"] = refinement_reason;
    }
  } catch (const CalibrationError& e) {
    refinement_reason = e.what();
    report["refinement_error"] = refinement_reason;
  }
  report["refined"] = refined;
  report["refinement_shift_px"] = shift;

  // An unrefined homography was never checked against the image, so it is not accepted.
  const bool gate = refined && calibration_quality_ok(report);
  const BoardPatternCheck pattern = check_board_pattern(image, h);
  json reply{{"accepted", gate && pattern.passes()},
             {"refined", refined},
             {"initial_board_to_image", matrix3_to_json(h0)},
             {"orientation_source", "ML_MARKER_CLASSES"},
             {"method", kMarkerMethod}};
  add_common_reply(reply, h);
  std::optional<LensFit> fit;
  if (reply["accepted"].get<bool>()) fit = fit_radial_lens_on_wire_ridges(gray, h);
  reply["lens"] = lens_reply(h, fit ? &*fit : nullptr);
  // The first failing stage names the rejection. Without a refinement the quality figures are not
  // copied into the report, and the next text would print its fallbacks of 0.
  if (!refined) {
    reply["rejection"] = refinement_reason;
  } else if (!gate) {
    reply["rejection"] = "CALIBRATION_QUALITY_BELOW_THRESHOLD: rms " + format_double(report_number(report, "rms_px", 0.0)) +
                         " px, inliers " + format_double(report_number(report, "inlier_fraction", 0.0)) +
                         ", octants " + std::to_string(static_cast<long long>(report_number(report, "octants", 0.0)));
  } else if (!pattern.passes()) {
    reply["rejection"] = pattern_rejection(pattern);
  }
  reply["report"] = report;
  return reply;
}

// Turns H by whole sectors so that sector 20 is where the click, the prior or the image's up
// direction puts it; names the source, adds its figures to the report and gives the turn in sectors.
Matrix3 orient(const Matrix3& h, const json& request, json& report, std::string& source, int& sectors) {
  // Sources are tried in the order click, prior, up. A click that is missing or not a pair falls
  // through to the next source, but a pair that fits no sector throws, so a wrong tap is not
  // silently replaced by the prior.
  const auto click = request.find("click_px");
  if (click != request.end() && click->is_array() && click->size() == 2) {
    const Point2d c = point_from_json(*click);
    const Point2d b = project(invert_or_zero(h), c);
    // Written as a negated comparison so that a NaN radius is refused too; a plain "greater than"
    // test would let it pass.
    if (!(std::hypot(b.first, b.second) <= kMaxClickRadiusMm)) throw CalibrationError("CLICK_OUTSIDE_BOARD");
    int best = 0;
    double best_error = 0.0;
    for (int k = 0; k < kWireCount; ++k) {
      const double e = click_angle_from_20_deg(rotate_by_sectors(h, k), c);
      if (k == 0 || e < best_error) {
        best = k;
        best_error = e;
      }
    }
    if (best_error > kMaxClickErrorDeg) throw CalibrationError("CLICK_NOT_INSIDE_SECTOR_20_FOR_ANY_ORIENTATION");
    source = "USER_CLICK_ON_20";
    report["click_error_deg"] = best_error;
    sectors = best;
    return rotate_by_sectors(h, best);
  }

  const auto prior = request.find("prior");
  if (prior != request.end() && prior->is_array()) {
    const Matrix3 p = matrix3_from_json(*prior);
    int best = 0;
    double best_sum = 0.0;
    for (int k = 0; k < kWireCount; ++k) {
      // Every turn puts the same ring on the same pixels, so only the labels differ and the sum is
      // smallest where equal wires meet. In a round view with a 200 px ring radius, being one
      // sector off moves each point by 2 * 200 * sin(9°), about 63 px, or about 1251 px in the
      // sum.
      const Matrix3 turned = rotate_by_sectors(h, k);
      double sum = 0.0;
      for (int w = 0; w < kWireCount; ++w) {
        const Point2d q = board_circle_point(kRingRadiusMm, wire_angle_deg(w));
        sum += distance(project(p, q), project(turned, q));
      }
      if (k == 0 || sum < best_sum) {
        best = k;
        best_sum = sum;
      }
    }
    source = "PRIOR_CALIBRATION";
    sectors = best;
    return rotate_by_sectors(h, best);
  }

  const auto up = request.find("up_deg");
  if (up != request.end() && up->is_number()) {
    const double up_deg = up->get<double>();
    const Point2d c = project_point(h, 0.0, 0.0);
    std::vector<double> alpha(kWireCount);
    for (int k = 0; k < kWireCount; ++k) {
      // Probe k lies on the centre line of the sector that becomes 20 after k turns: k 0 at -90°,
      // k 5 at 0°, k 10 at 90°. Its direction is then measured in the image around the projected
      // bull, with y pointing down, so straight up is -90.
      const Point2d p = project(h, board_circle_point(kUpProbeRadiusMm, (k - 5) * 18.0));
      if (distance(p, c) < 1e-9) throw CalibrationError("ORIENTATION_UNKNOWN: degenerate projection");
      alpha[static_cast<size_t>(k)] = std::atan2(p.second - c.second, p.first - c.first) * 180.0 / M_PI;
    }
    int best = 0;
    for (int k = 1; k < kWireCount; ++k)
      if (angle_diff_deg(alpha[static_cast<size_t>(k)], up_deg) < angle_diff_deg(alpha[static_cast<size_t>(best)], up_deg)) best = k;
    const double up_error = angle_diff_deg(alpha[static_cast<size_t>(best)], up_deg);
    // Perspective spreads the sectors unevenly, so half the smaller gap to the two neighbours is
    // the error at which the choice could tip. Adding 19 instead of subtracting 1 keeps the index
    // from going negative when best is 0.
    const double half = 0.5 * std::min(angle_diff_deg(alpha[static_cast<size_t>(best)], alpha[static_cast<size_t>((best + 19) % 20)]),
                                       angle_diff_deg(alpha[static_cast<size_t>(best)], alpha[static_cast<size_t>((best + 1) % 20)]));
    source = "IMAGE_UP";
    report["up_error_deg"] = up_error;
    report["up_sector_half_width_deg"] = half;
    // With even gaps of 18° half is 9, so an error of 4° counts as certain and 5° as uncertain,
    // because 5 exceeds 4.5. The sector is returned either way and the doubt is recorded in the
    // report.
    report["orientation_uncertain"] = up_error > 0.5 * half || up_error > 12.0 || half < 6.0;
    sectors = best;
    return rotate_by_sectors(h, best);
  }

  throw CalibrationError("ORIENTATION_UNKNOWN: tap on sector 20 or a prior calibration required");
}

json ellipse_to_json(const cv::RotatedRect& e) {
  return json{{"center", json::array({e.center.x, e.center.y})},
              {"axes", json::array({e.size.width, e.size.height})},
              {"angle", e.angle}};
}

// Candidate order: passing the gate with the board's colours first, then the landmark median, then the rms.
bool candidate_before(const CalibrationCandidate& a, const CalibrationCandidate& b) {
  // A candidate that passes both checks comes before one that does not, even if its rms is larger.
  // The rms decides only between equal medians, which includes the case of too few landmarks,
  // where both sides get the same placeholder value.
  const bool ga = calibration_quality_ok(a.report) && a.pattern_ok, gb = calibration_quality_ok(b.report) && b.pattern_ok;
  if (ga != gb) return ga;
  const double ma = a.landmark_count < kMinLandmarksForOrder ? kNoLandmarkMedianMm : a.landmark_median_mm;
  const double mb = b.landmark_count < kMinLandmarksForOrder ? kNoLandmarkMedianMm : b.landmark_median_mm;
  if (ma != mb) return ma < mb;
  return report_number(a.report, "rms_px", 99.0) < report_number(b.report, "rms_px", 99.0);
}

json colour_method(const cv::Mat& image, const cv::Mat& gray, const json& request) {
  std::vector<Point2d> landmarks;
  const auto lm = request.find("landmarks");
  if (lm != request.end() && lm->is_array())
    for (const json& e : *lm)
      if (e.is_array() && e.size() > 1) landmarks.push_back(point_from_json(e));

  std::vector<std::string> errors;
  std::vector<std::pair<std::string, cv::RotatedRect>> seeds;
  bool beds_seen = true;  // the plain mask found red or green beds
  for (const auto& [name, illuminated] : {std::pair{"RING_ELLIPSE", false}, std::pair{"ILLUMINATED_BEDS", true}}) {
    try {
      seeds.emplace_back(name, fit_bed_ellipse(coloured_bed_mask(image, illuminated)));
    } catch (const CalibrationError& e) {
      errors.push_back(std::string(name) + ": " + e.what());
      // Only the plain mask clears the flag, because the alternating fallback uses the same plain
      // thresholds with stricter conditions and would find nothing either.
      if (!illuminated && std::string(e.what()) == "NO_COLOURED_BEDS") beds_seen = false;
    }
  }
  // cv::fitEllipse needs at least five points; with fewer it throws a cv::Exception, which would
  // end the whole command.
  if (landmarks.size() > 4) {
    std::vector<cv::Point2f> pts;
    for (const Point2d& p : landmarks) pts.emplace_back(static_cast<float>(p.first), static_cast<float>(p.second));
    seeds.emplace_back("ML_LANDMARK_ELLIPSE", cv::fitEllipse(pts));
  }

  cv::Mat gx, gy;
  edge_gradients(gray, gx, gy);
  WireEdgeImages edge_images(gray);
  // One candidate from the given lines; false with the failure text when it cannot be built.
  // Line limits often give the same wire fit; its refinement is then taken from the first.
  struct Refined {
    Matrix3 initial_h, edge_h, refined_h;
    json report;
    bool pattern_ok;
  };
  std::vector<Refined> refined;
  // Writes its result into c and, when it returns false, the reason into failure. By then c may
  // already hold a new initial_h, which is why the retries below work on a copy.
  auto build = [&](const std::vector<cv::Vec2f>& lines, const cv::RotatedRect& ellipse, int limit,
                   CalibrationCandidate& c, std::string& failure, bool from_conic = false) {
    try {
      c.initial_h = from_conic ? conic_wire_homography(lines, ellipse, c.initial_info, limit)
                               : wire_homography_from_lines(lines, ellipse, c.initial_info, limit);
      // Only the refinement results are reused; c keeps the initial_info of its own fit.
      for (const Refined& r : refined)
        if (r.initial_h == c.initial_h) {
          c.edge_h = r.edge_h;
          c.refined_h = r.refined_h;
          c.report = r.report;
          c.pattern_ok = r.pattern_ok;
          return true;
        }
      c.refined_h = refine_on_ring_edges(gray, gx, gy, c.initial_h, c.report);
    } catch (const CalibrationError& e) {
      failure = e.what();
      return false;
    }
    c.edge_h = c.refined_h;
    refine_on_wires(gray, c.refined_h, c.report);
    // The sector numbering is still open here. Red and green swap with each turn by one sector, so
    // turns 0 and 1 cover all twenty: turn 2 expects the same colours as turn 0.
    c.pattern_ok = check_board_pattern(image, c.refined_h, 0).passes() || check_board_pattern(image, c.refined_h, 1).passes();
    refined.push_back({c.initial_h, c.edge_h, c.refined_h, c.report, c.pattern_ok});
    return true;
  };
  auto sound = [](const CalibrationCandidate& c) { return calibration_quality_ok(c.report) && c.pattern_ok; };

  std::vector<CalibrationCandidate> candidates;
  auto add_candidates = [&](const std::string& seed_name, const cv::RotatedRect& ellipse) {
    const std::vector<cv::Vec2f> lines = wire_hough_lines(edge_images, ellipse, WireEdges::canny);
    std::optional<std::vector<cv::Vec2f>> wire_lines;  // grain-free edges, found when first needed
    for (const int limit : {120, 200, 300}) {
      CalibrationCandidate c;
      c.name = seed_name + "_" + std::to_string(limit);
      c.ellipse = ellipse;
      std::string failure;
      const bool built = build(lines, ellipse, limit, c, failure);
      if (!built || !sound(c)) {
        // Grain and mid-sector lines mislead the edges of every kind: retry on the radial ones,
        // then from the ring and the bull where spare or missing families leave no twenty ends.
        if (!wire_lines) wire_lines = wire_hough_lines(edge_images, ellipse, WireEdges::tangential);
        // Holds the first candidate that was built but is not sound. It is used when no retry is
        // sound, so that the reply can still give figures and a rejection instead of a bare error.
        std::optional<CalibrationCandidate> first_built;
        if (built) first_built = c;
        bool found = false;
        using Retry = std::pair<const std::vector<cv::Vec2f>*, bool>;
        for (const auto& [retry_lines, from_conic] : {Retry{&*wire_lines, false}, Retry{&*wire_lines, true}, Retry{&lines, true}}) {
          CalibrationCandidate retry = c;
          std::string retry_failure;
          if (!build(*retry_lines, ellipse, limit, retry, retry_failure, from_conic)) continue;
          if (sound(retry)) {
            c = std::move(retry);
            found = true;
            break;
          }
          if (!first_built) first_built = std::move(retry);
        }
        if (!found) {
          if (!first_built) {
            errors.push_back(c.name + ": " + failure);
            continue;
          }
          c = std::move(*first_built);
        }
      }
      c.landmark_count = static_cast<int>(landmarks.size());
      if (!landmarks.empty()) {
        // Landmarks are taken back to the board and measured by their distance from the 170 mm
        // circle. That distance does not change when the board is turned by sectors, so it can be
        // used before the orientation is known.
        const Matrix3 inverse = invert_or_zero(c.refined_h);
        std::vector<double> d;
        for (const Point2d& p : landmarks) {
          const Point2d b = project(inverse, p);
          d.push_back(std::abs(std::hypot(b.first, b.second) - kRingRadiusMm));
        }
        std::sort(d.begin(), d.end());
        // For an even count this is the upper of the two middle values: 1, 2, 3 and 9 mm give 3.
        c.landmark_median_mm = d[d.size() / 2];
      }
      candidates.push_back(std::move(c));
    }
  };
  for (const auto& [seed_name, ellipse] : seeds) add_candidates(seed_name, ellipse);
  // Red walls, posters and logos spoil the beds' outline: where no candidate is sound, the
  // outline of the beds that alternate red and green.
  if (beds_seen && std::none_of(candidates.begin(), candidates.end(), sound)) {
    try {
      const cv::RotatedRect ellipse = fit_bed_ellipse(alternating_bed_mask(image, false));
      add_candidates("ALTERNATING_BEDS", ellipse);
    } catch (const CalibrationError& e) {
      errors.push_back(std::string("ALTERNATING_BEDS: ") + e.what());
    }
  }
  if (candidates.empty()) {
    if (errors.empty()) throw CalibrationError("NO_INITIAL_FIT");
    std::string joined;
    for (size_t i = 0; i < errors.size(); ++i) joined += (i ? "; " : "") + errors[i];
    throw CalibrationError(joined);
  }
  // Stable, so full ties keep the order of building: earlier seeds first, then the smaller line
  // limit.
  std::stable_sort(candidates.begin(), candidates.end(), candidate_before);
  // Refers into the vector, so candidates must not be added, removed or sorted from here on.
  const CalibrationCandidate& chosen = candidates.front();

  json report = chosen.report;
  report["initial_source"] = chosen.name;
  json all = json::object();
  for (const CalibrationCandidate& c : candidates)
    all[c.name] = json{{"rms_px", report_number(c.report, "rms_px", 0.0)},
                       {"landmark_median_mm", c.landmark_count > 0 ? json(c.landmark_median_mm) : json(nullptr)}};
  report["initial_candidates"] = all;
  if (!errors.empty()) report["initial_errors"] = errors;
  if (!landmarks.empty()) report["landmarks"] = json{{"count", landmarks.size()}, {"median_mm", chosen.landmark_median_mm}};

  const bool off_ring = chosen.landmark_count >= kMinLandmarksForOrder && chosen.landmark_median_mm > kMaxLandmarkOffRingMm;
  std::string source;
  int sectors = 0;
  const Matrix3 h = orient(chosen.refined_h, request, report, source, sectors);
  // With the numbering settled, only turn 0 counts: an orientation that is off by an odd number of
  // sectors expects red where the board is green and fails.
  const BoardPatternCheck pattern = check_board_pattern(image, h, 0);
  const bool accepted = calibration_quality_ok(report) && !off_ring && pattern.passes();

  // The lens term starts from the ring edges, turned like h: where a lens bends a large board,
  // the wire ridges alone can settle the homography turned or shifted, and the term would follow.
  // Where h lies further from the kept term than the term's own bending explains, h settled
  // there: the board becomes the homography nearest to the term.
  std::optional<LensFit> fit;
  Matrix3 board = h;
  if (accepted) {
    fit = fit_radial_lens_on_wire_ridges(gray, h, rotate_by_sectors(chosen.edge_h, sectors));
    if (fit->lens.k1 != 0.0) {
      const Matrix3 nearest = homography_nearest_lens(fit->h, fit->lens);
      // Both gaps are in pixels. With bending 0.3 and off 1.2 the limits are 1.0 and 0.75, so
      // nearest is taken if its colours pass too; with bending 0.6 the second limit is 1.5 and h
      // stays.
      const double bending = ring_gap_px(fit->h, fit->lens, nearest), off = ring_gap_px(h, RadialLens{}, nearest);
      if (off > kMinOffLensPx && off > kOffLensPerBending * bending && check_board_pattern(image, nearest, 0).passes())
        board = nearest;
    }
  }

  json reply{{"accepted", accepted},
             {"initial_board_to_image", matrix3_to_json(chosen.initial_h)},
             {"ellipse", ellipse_to_json(chosen.ellipse)},
             {"initial", chosen.initial_info},
             {"orientation_source", source},
             {"method", kColourMethod}};
  add_common_reply(reply, board);
  reply["lens"] = lens_reply(h, fit ? &*fit : nullptr);
  if (off_ring) {
    reply["rejection"] = "ML_LANDMARKS_OFF_THE_RING: Ringkreuzungen des Modells liegen im Median " +
                         format_double(chosen.landmark_median_mm) + " mm neben dem 170-mm-Ring (Grenze 4 mm)";
  } else if (!calibration_quality_ok(report)) {
    reply["rejection"] = "CALIBRATION_QUALITY_BELOW_THRESHOLD: rms " + format_double(report_number(report, "rms_px", 0.0)) +
                         " px (max 1.5), inliers " + format_double(report_number(report, "inlier_fraction", 0.0)) +
                         " (min 0.5), octants " + std::to_string(static_cast<long long>(report_number(report, "octants", 0.0))) +
                         " (min 6)";
  } else if (!pattern.passes()) {
    reply["rejection"] = pattern_rejection(pattern);
  }
  reply["report"] = report;
  return reply;
}

}  // namespace

// The grey conversion sits inside the try, so an image that OpenCV refuses, such as an empty one,
// comes back as an OPENCV error. An "initial" that is not an array is ignored and the colour path
// runs.
json calibrate_board(const cv::Mat& image, const json& request) {
  try {
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    const auto initial = request.find("initial");
    if (initial != request.end() && initial->is_array()) return marker_method(image, gray, request);
    return colour_method(image, gray, request);
  } catch (const CalibrationError& e) {
    return json{{"accepted", false}, {"error", e.what()}};
  } catch (const cv::Exception& e) {
    return json{{"accepted", false}, {"error", std::string("OPENCV: ") + e.what()}};
  }
}

}  // namespace arwk
