/*
 * Searches a view's votes for a tip further down the dart than the given point and returns the
 * nearest one, moved onto the dart's axis. Distance, abstention and direction are checked first,
 * so the axis fit runs only for votes that pass. Without a fitted vote the point comes back
 * unchanged.
 */
#include "engines/mono_vote_tip.h"

#include <cmath>
#include <limits>
#include <optional>

#include "engines/mono_tip_refine.h"

namespace arwk {

namespace {
constexpr double kMinApartPx = 6.0;  // a vote's tip this near the point is the same end
constexpr double kWholeDartReachPx = 200.0;
}  // namespace

VoteTipOnDart mono_tip_on_dart_at_a_vote(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                         const cv::Mat& dart, const cv::Point2d& at, double px_per_mm,
                                         const json& view,
                                         const std::function<std::vector<cv::Point2d>(const cv::Point2d&)>& lines_at) {
  VoteTipOnDart out{at, {{"applied", false}, {"reason", "NO_VOTE_TIP_ON_THE_DART"}}};
  double nearest = std::numeric_limits<double>::infinity();
  for (const json& v : view.value("votes", json::array())) {
    if (!v.is_object() || !v.contains("image_point") || !v["image_point"].is_array()) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const cv::Point2d tip(x, y);
    const double apart = cv::norm(tip - at);
    // NaN would slip through both comparisons, hence the finite check; on equal distances the
    // earlier vote stays.
    if (!std::isfinite(apart) || apart < kMinApartPx || apart >= nearest) continue;
    // Only an abstaining vote's tip ahead of the point, the point lying up the dart from it.
    if (!v.value("abstention", false)) continue;
    const std::optional<cv::Point2d> mass = mono_mask_mean(dart, tip, kWholeDartReachPx);
    if (!mass || !(cv::norm(*mass - tip) > 0.0)) continue;
    // Distance from the vote's tip to the point, measured along the direction to the mass: 10 px
    // apart at 60 degrees off it gives 5, too little.
    if ((at - tip).dot(*mass - tip) / cv::norm(*mass - tip) < kMinApartPx) continue;
    // Calling an empty std::function throws, so without `lines_at` the fit gets no lines.
    const TipOnDart on = mono_refine_tip_on_dart(reference_bgr, current_bgr, gain, dart, tip, px_per_mm,
                                                 lines_at ? lines_at(tip) : std::vector<cv::Point2d>{});
    if (!on.report.value("applied", false)) continue;
    // Set only after a successful fit, so a nearer vote that fails cannot shut out a farther one.
    nearest = apart;
    out.tip = on.tip;
    out.report = {{"applied", true},
                  {"reason", "VOTE_TIP_ON_DART_AXIS"},
                  {"from_px", {at.x, at.y}},
                  {"vote_px", {tip.x, tip.y}},
                  {"apart_px", apart},
                  {"abstention", v.value("abstention", false)},
                  {"refined", on.report}};
  }
  return out;
}

}  // namespace arwk
