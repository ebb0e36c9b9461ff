/*
 * Switches on one image effect at a time over an otherwise clean render and checks that a simple
 * measure moves the expected way. The clean scene's frame 20 is the shared reference. Each table
 * row pairs a change to the effect settings with a predicate, which gets the altered scene and its
 * own frame 20. Predicates for effects that vary over time render further frames themselves.
 */
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

// Standard deviation of the Laplacian: blur flattens edges, so the value falls. The float output
// keeps negative responses, which an 8-bit result would clip to zero.
double sharpness(const cv::Mat& img) {
  cv::Mat g, lap;
  cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
  cv::Laplacian(g, lap, CV_32F);
  cv::Scalar m, s;
  cv::meanStdDev(lap, m, s);
  return s[0];
}

// Grey-level standard deviation in a fixed patch near the top left corner. The image must be at
// least 70 by 50 pixels, or the crop throws.
double wall_spread(const cv::Mat& img) {
  cv::Mat g;
  cv::cvtColor(img(cv::Rect(10, 10, 60, 40)), g, cv::COLOR_BGR2GRAY);
  cv::Scalar m, s;
  cv::meanStdDev(g, m, s);
  return s[0];
}

double corner_to_centre(const cv::Mat& img) {
  cv::Mat g;
  cv::cvtColor(img, g, cv::COLOR_BGR2GRAY);
  double corner = cv::mean(g(cv::Rect(0, 0, 40, 40)))[0];
  double centre = cv::mean(g(cv::Rect(g.cols / 2 - 20, 20, 40, 40)))[0];  // wall above the board
  return corner / centre;
}

}  // namespace

// The predicates capture base and clean by reference, so both must outlive the table.
TEST(SceneEffects, EachEffectChangesWhatItShould) {
  as::SequenceOptions o;
  o.size = {640, 480};
  o.effects = false;
  const as::SceneSetup clean_setup = as::make_sequence("darts", o);
  as::Scene clean(clean_setup);
  const cv::Mat base = clean.render(20, 0);
  struct Case {
    const char* name;
    std::function<void(as::Effects&)> set;
    std::function<bool(const as::Scene&, const cv::Mat&)> holds;
  };
  std::vector<Case> cases = {
      {"noise", [](as::Effects& e) { e.noise_sigma = 6; },
       [&](const as::Scene&, const cv::Mat& f) { return wall_spread(f) > wall_spread(base) + 1.5; }},
      {"defocus", [](as::Effects& e) { e.defocus_sigma_px = 1.2; },
       [&](const as::Scene&, const cv::Mat& f) { return sharpness(f) < 0.7 * sharpness(base); }},
      {"vignetting", [](as::Effects& e) { e.vignetting = 0.35; },
       [&](const as::Scene&, const cv::Mat& f) { return corner_to_centre(f) < corner_to_centre(base) - 0.15; }},
      {"white balance", [](as::Effects& e) { e.white_balance = {1.15, 1.0, 0.85}; },
       [&](const as::Scene&, const cv::Mat& f) { return cv::mean(f)[0] > cv::mean(base)[0] + 5 && cv::mean(f)[2] < cv::mean(base)[2] - 5; }},
      {"jpeg", [](as::Effects& e) { e.jpeg_quality = 30; },
       [&](const as::Scene&, const cv::Mat& f) { double d = cv::norm(f, base, cv::NORM_L1) / f.total(); return d > 1.0 && d < 30; }},
      {"exposure drift", [](as::Effects& e) { e.exposure_drift = 0.1; },
       [&](const as::Scene& s, const cv::Mat&) {
         double lo = 1e9, hi = 0;
         // Samples ten frames, 0 to 180, since a slow drift would hardly show between neighbours.
         // Channel 1 is green.
         for (int k = 0; k < 200; k += 20) {
           double m = cv::mean(s.render(k, 0))[1];
           lo = std::min(lo, m), hi = std::max(hi, m);
         }
         return hi - lo > 10;
       }},
      {"flicker", [](as::Effects& e) { e.flicker = 0.05; },
       [&](const as::Scene& s, const cv::Mat& f) { return std::abs(cv::mean(s.render(21, 0))[1] - cv::mean(f)[1]) > 0.3; }},
      {"jitter", [](as::Effects& e) { e.jitter_px = 0.5; },
       [&](const as::Scene& s, const cv::Mat&) {
         // Maps the board origin through both homographies; dividing by the third coordinate gives
         // pixels.
         cv::Vec3d a = s.homography(20, 0) * cv::Vec3d(0, 0, 1), b = s.homography(21, 0) * cv::Vec3d(0, 0, 1);
         double d = std::hypot(a[0] / a[2] - b[0] / b[2], a[1] / a[2] - b[1] / b[2]);
         return d > 0.01 && d < 1.5;
       }},
      {"motion blur", [](as::Effects& e) { e.motion_blur = true; },
       [&](const as::Scene& s, const cv::Mat&) {
         // Blur belongs to the flight only: the frame before landing must differ from the clean
         // one, the landing frame must match it exactly.
         int land = s.setup().darts[1].land_frame;
         return cv::norm(s.render(land - 1, 0), clean.render(land - 1, 0), cv::NORM_L1) > 0 &&
                cv::norm(s.render(land, 0), clean.render(land, 0), cv::NORM_L1) == 0;
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps effects from adding up.
    as::SceneSetup setup = clean_setup;
    c.set(setup.effects);
    as::Scene scene(setup);
    EXPECT_TRUE(c.holds(scene, scene.render(20, 0))) << c.name;
  }
}
