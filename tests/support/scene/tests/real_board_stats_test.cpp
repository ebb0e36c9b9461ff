#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "scene/board_stats.h"

namespace as = arwk::scene;

namespace {

std::string real_board_dir() { return std::string(ARWK_SOURCE_DIR) + "/../shared/realboard"; }

// Each measure of the rendered frames within this share of the photographs' mean (hues as
// angles: 1 + difference / 60°, so ±15°).
constexpr double kTolerance = 0.25;

}  // namespace

// The beds of frames rendered from each photograph's own pose (so at the same pixels per
// millimetre) against the beds of the photographs of a real board.
TEST(SceneRealBoard, BedsOfTheRealMixMatchThePhotographs) {
  const std::vector<as::RealPhoto> photos = as::read_real_photos(real_board_dir());
  if (photos.empty()) GTEST_SKIP() << "no photographs of the real board in " << real_board_dir();
  std::vector<as::BedStats> real, rendered, classic;
  for (size_t i = 0; i < photos.size(); ++i) {
    const cv::Mat photo = cv::imread(photos[i].path);
    ASSERT_FALSE(photo.empty()) << photos[i].path;
    real.push_back(as::measure_beds(photo, photos[i].board_to_image_surface));
    const as::Scene scene(as::photo_scene(photos[i], as::Mix::real, i + 1));
    rendered.push_back(as::measure_beds(scene.render(0, 0), scene.homography(0, 0)));
    EXPECT_NEAR(rendered.back().px_per_mm, real.back().px_per_mm, 0.02 * real.back().px_per_mm) << photos[i].path;
    if (i == 0) {
      const as::Scene old(as::photo_scene(photos[i], as::Mix::classic, i + 1));
      classic.push_back(as::measure_beds(old.render(0, 0), old.homography(0, 0)));
    }
  }
  const as::BedStats a = as::mean_stats(real), b = as::mean_stats(rendered), c = as::mean_stats(classic);
  const auto ma = a.measures(), mb = b.measures(), mc = c.measures();
  std::printf("%-22s %10s %10s %7s %10s\n", "measure", "photos", "real mix", "ratio", "classic");
  for (size_t k = 0; k < ma.size(); ++k) {
    const double ratio = as::measure_ratio(ma[k].first, ma[k].second, mb[k].second);
    std::printf("%-22s %10.4f %10.4f %7.3f %10.4f\n", ma[k].first.c_str(), ma[k].second, mb[k].second, ratio,
                mc[k].second);
    RecordProperty(ma[k].first + "_ratio", std::to_string(ratio));
    EXPECT_NEAR(ratio, 1.0, kTolerance) << ma[k].first << ": photos " << ma[k].second << ", rendered " << mb[k].second;
  }
  // The measure tells the boards apart: the classic board's smooth beds have almost no edges.
  EXPECT_LT(c.cream_edges_per_mm2, 0.5 * a.cream_edges_per_mm2);
}
