#include "calibration/frame_refinement.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/quality_gate.h"
#include "calibration/radial_lens.h"
#include "calibration/wire_ridges.h"
#include "engine/json_points.h"

namespace arwk {

namespace {

using nlohmann::json;

constexpr double kRingRadiusMm = 170.0;

// The reduced copy puts the board within about a pixel of its own; a refinement on the frame
// that would move the double ring further than this is not trusted.
constexpr double kMaxShiftPx = 2.0;

double max_ring_gap_px(const Matrix3& a, const RadialLens& la, const Matrix3& b, const RadialLens& lb) {
  double gap = 0.0;
  for (int k = 0; k < 40; ++k) {
    const double r = k * 9.0 * CV_PI / 180.0;
    const Point2d p = project_through_lens(a, la, kRingRadiusMm * std::cos(r), kRingRadiusMm * std::sin(r));
    const Point2d q = project_through_lens(b, lb, kRingRadiusMm * std::cos(r), kRingRadiusMm * std::sin(r));
    gap = std::max(gap, std::hypot(p.first - q.first, p.second - q.second));
  }
  return gap;
}

void set_board(json& reply, const Matrix3& h) {
  json points = json::array();
  for (const double a : {-81.0, 9.0, 99.0, 189.0}) {
    const double r = a * CV_PI / 180.0;
    points.push_back(point_to_json(project_point(h, kRingRadiusMm * std::cos(r), kRingRadiusMm * std::sin(r))));
  }
  reply["board_to_image"] = matrix3_to_json(h);
  reply["points_px"] = points;
  reply["bull_px"] = point_to_json(project_point(h, 0.0, 0.0));
}

}  // namespace

void refine_reply_on_frame(const cv::Mat& frame, json& reply) {
  if (!reply.value("accepted", false) || !reply.contains("board_to_image")) return;
  if (!(reply.value("working_scale", 1.0) < 1.0)) return;
  cv::Mat gray;
  cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
  const Matrix3 h0 = matrix3_from_json(reply["board_to_image"]);
  json info{{"refined", false}};
  const auto lens = reply.find("lens");
  const double k1 = lens != reply.end() && lens->is_object() ? lens->value("k1", 0.0) : 0.0;
  try {
    if (k1 == 0.0) {
      // The wire homography again, on the wires of the frame.
      json report;
      const Matrix3 ridged = refine_on_wire_ridges(gray, h0, report);
      const double shift = max_ring_gap_px(h0, {}, ridged, {});
      info["shift_px"] = shift;
      info["rms_px"] = report.value("rms_px", -1.0);
      info["inlier_fraction"] = report.value("inlier_fraction", -1.0);
      if (calibration_quality_ok(report) && shift <= kMaxShiftPx) {
        info["refined"] = true;
        set_board(reply, ridged);
        if (lens != reply.end() && lens->is_object()) (*lens)["board_to_image"] = matrix3_to_json(ridged);
      }
    } else {
      // The lens term again, from the copy's; the board is the homography nearest to it, since
      // the wire ridges alone can settle a homography off where a lens bends a large board.
      const Matrix3 hl = matrix3_from_json(lens->at("board_to_image"));
      const LensFit fit = fit_radial_lens_on_wire_ridges(gray, h0, hl, k1);
      info["rms_px"] = fit.rms_px;
      info["homography_rms_px"] = fit.homography_rms_px;
      info["fitted_k1"] = fit.fitted_k1;
      if (fit.lens.k1 != 0.0) {
        const double shift = max_ring_gap_px(hl, RadialLens::for_image(frame.size(), k1), fit.h, fit.lens);
        info["shift_px"] = shift;
        if (shift <= kMaxShiftPx) {
          info["refined"] = true;
          (*lens)["k1"] = fit.lens.k1;
          (*lens)["board_to_image"] = matrix3_to_json(fit.h);
          set_board(reply, homography_nearest_lens(fit.h, fit.lens));
        }
      }
    }
  } catch (const CalibrationError& e) {
    info["error"] = e.what();
  }
  reply["frame_refinement"] = info;
}

}  // namespace arwk
