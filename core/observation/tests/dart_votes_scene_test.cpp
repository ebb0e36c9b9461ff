// Dart votes on rendered single-camera scenes: an empty board, then one new dart.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine/geometry.h"
#include "observation/change_mask.h"
#include "observation/dart_votes.h"
#include "observation/tip_mode.h"
#include "observation/view_geometry.h"
#include "scene/scene.h"

namespace as = arwk::scene;
using arwk::json;

namespace {

constexpr std::uint64_t kSceneSeed = 7;  // one seed: the empty frame is the same for every dart

struct ViewCase {
  cv::Point2d tip_mm;
  double tilt_deg, toward_deg, spin_deg;
  as::LightKind light;
  std::uint64_t style_seed;
};

struct Outcome {
  bool voted = false;
  double error_mm = 1e9;
  bool field_checked = false, field_right = false;
};

as::SceneSetup single_dart(const ViewCase& c) {
  as::SceneSetup s;
  s.name = "single_dart";
  s.cameras = {as::webcam({1280, 720})};
  s.light.kind = c.light;
  as::Dart dart;
  dart.tip_mm = c.tip_mm;
  dart.tilt_deg = c.tilt_deg;
  dart.tilt_toward_deg = c.toward_deg;
  dart.spin_deg = c.spin_deg;
  dart.style = as::random_dart_style(c.style_seed);
  dart.land_frame = 1;
  s.darts = {dart};
  s.effects = as::Effects::webcam();
  s.seed = kSceneSeed;
  s.frame_count = 2;
  return s;
}

// The vote a caller takes: a voting one before an abstaining one, then the most pixels.
const json* best_vote(const json& votes) {
  const json* best = nullptr;
  for (const auto& v : votes) {
    if (!best) {
      best = &v;
      continue;
    }
    const bool valid = v["tip_valid"].get<bool>(), best_valid = (*best)["tip_valid"].get<bool>();
    if (valid != best_valid ? valid : v["pixels"].get<unsigned>() > (*best)["pixels"].get<unsigned>()) best = &v;
  }
  return best;
}

Outcome observe(const ViewCase& c, const cv::Mat& empty_gray) {
  const as::Scene scene(single_dart(c));
  const cv::Mat after = arwk::to_gray(scene.render(1, 0));
  const arwk::Matrix3 h = arwk::from_matx(scene.homography(1, 0));
  const cv::Matx33d k = scene.camera(1, 0).K;
  const json calibration = {
      {"ok", true}, {"K", {k(0, 0), k(0, 1), k(0, 2), k(1, 0), k(1, 1), k(1, 2), k(2, 0), k(2, 1), k(2, 2)}}};
  const json result = arwk::vote_dart_in_view(arwk::change_mask(empty_gray, after), h, empty_gray, after,
                                              arwk::board_normal_vanishing_point(h, calibration),
                                              arwk::kTipModeThinEnd);
  Outcome out;
  const json* v = best_vote(result["votes"]);
  if (!v) return out;
  const as::DartTruth truth = scene.truth().darts.at(0);
  out.voted = true;
  out.error_mm = std::hypot((*v)["point"][0].get<double>() - truth.tip_mm.x,
                            (*v)["point"][1].get<double>() - truth.tip_mm.y);
  out.field_checked = out.error_mm <= 2.0 && as::wire_distance_mm(truth.tip_mm) > 2.0;
  out.field_right = (*v)["field"] == truth.field.label;
  return out;
}

// Renders and votes the cases four at a time; the empty frame is rendered once per light.
std::vector<Outcome> observe_all(const std::vector<ViewCase>& cases) {
  std::map<as::LightKind, cv::Mat> empty;
  for (const auto& c : cases)
    if (!empty.count(c.light)) empty[c.light] = arwk::to_gray(as::Scene(single_dart(c)).render(0, 0));
  std::vector<Outcome> outcomes(cases.size());
  for (size_t first = 0; first < cases.size(); first += 4) {
    std::vector<std::future<Outcome>> batch;
    for (size_t i = first; i < std::min(first + 4, cases.size()); ++i)
      batch.push_back(std::async(std::launch::async, observe, cases[i], empty.at(cases[i].light)));
    for (size_t i = 0; i < batch.size(); ++i) outcomes[first + i] = batch[i].get();
  }
  return outcomes;
}

struct Figures {
  double median_mm, p90_mm, within_2mm;
  int fields_checked, fields_wrong, without_vote;
};

Figures figures(const std::vector<Outcome>& outcomes, const char* name) {
  std::vector<double> errors;
  Figures f{0, 0, 0, 0, 0, 0};
  for (const auto& o : outcomes) {
    errors.push_back(o.error_mm);
    if (o.error_mm <= 2.0) f.within_2mm += 1.0 / static_cast<double>(outcomes.size());
    if (!o.voted) ++f.without_vote;
    if (o.field_checked) {
      ++f.fields_checked;
      if (!o.field_right) ++f.fields_wrong;
    }
  }
  f.median_mm = arwk::percentile(errors, 50);
  f.p90_mm = arwk::percentile(errors, 90);
  std::printf("%s: %zu darts, median %.2f mm, 90th percentile %.2f mm, within 2 mm %.0f %%, no vote %d\n", name,
              outcomes.size(), f.median_mm, f.p90_mm, 100 * f.within_2mm, f.without_vote);
  ::testing::Test::RecordProperty(std::string(name) + "_median_mm", std::to_string(f.median_mm));
  ::testing::Test::RecordProperty(std::string(name) + "_p90_mm", std::to_string(f.p90_mm));
  ::testing::Test::RecordProperty(std::string(name) + "_within_2mm", std::to_string(f.within_2mm));
  return f;
}

}  // namespace

// Tips in the single beds, away from the rings that the point and barrel would cross with
// little contrast: where the change mask holds the dart down to its point, the vote finds
// the tip to a fraction of a millimetre; a point that crosses a grey ring breaks off.
TEST(DartVotesScene, SingleBedTipsUnderRingLight) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> radius(35.0, 90.0), off(-5.0, 5.0), tilt(0.0, 25.0), angle(0.0, 360.0);
  std::vector<ViewCase> cases;
  for (int i = 0; i < 20; ++i)
    cases.push_back({as::board_point(radius(rng), 18.0 * (i % 20) + off(rng)), i % 4 == 0 ? 0.0 : tilt(rng),
                     angle(rng), angle(rng), as::LightKind::ring, static_cast<std::uint64_t>(300 + i)});
  const Figures f = figures(observe_all(cases), "single_beds_ring");
  EXPECT_EQ(f.without_vote, 0);
  EXPECT_LE(f.median_mm, 0.6);
  EXPECT_GE(f.within_2mm, 0.5);
  EXPECT_GT(f.fields_checked, 8);
  EXPECT_EQ(f.fields_wrong, 0);
}

// Tips anywhere on the board under both lights. The dart's change breaks where the barrel or
// the point meets a bed of its own grey level, and a ceiling lamp's shadow joins it below the
// tip, so the figures stay far from the single-bed ones; they guard against regressions.
TEST(DartVotesScene, AnywhereUnderRingAndCeilingLight) {
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0), angle(0.0, 360.0), tilt(0.0, 25.0);
  std::vector<ViewCase> ring, ceiling;
  for (int i = 0; i < 16; ++i) {
    const ViewCase c{as::board_point(165.0 * std::sqrt(unit(rng)), angle(rng)), i % 5 == 0 ? 0.0 : tilt(rng),
                     angle(rng), angle(rng), i % 2 ? as::LightKind::ceiling : as::LightKind::ring,
                     static_cast<std::uint64_t>(100 + i)};
    (i % 2 ? ceiling : ring).push_back(c);
  }
  const Figures r = figures(observe_all(ring), "anywhere_ring");
  const Figures c = figures(observe_all(ceiling), "anywhere_ceiling");
  EXPECT_GE(r.within_2mm, 0.3);
  EXPECT_EQ(r.fields_wrong + c.fields_wrong, 0);
}
