/*
 * Measures how beds and wires look in an image whose board-to-image homography is known, so that
 * photos and renderings can be compared by numbers. measure_beds maps pixels back to the board,
 * gathers totals per bed, reduces them to medians per bed class and then probes the radial wires.
 * The remaining functions load photos with their homographies, set up a scene with the same view,
 * and average or compare the resulting statistics.
 */
#include "scene/board_stats.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace arwk::scene {

namespace {

// Pixels nearer to a wire than this are left out, so its glint and shadow do not count as bed. The
// treble and double are narrow and can spare less.
constexpr double kSingleWireMarginMm = 3.0;
constexpr double kNarrowWireMarginMm = 1.8;
constexpr int kMinBedPixels = 25;

// Takes a copy because nth_element reorders it. An even count yields the upper middle value: {1,
// 2, 3, 4} gives 3. Empty input gives 0, so a class without usable beds reads as 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Bed class of a board point away from the wires: 0 cream, 1 black, 2 red, 3 green, −1
// none; key tells the beds apart.
int bed_class(cv::Point2d p, int& key) {
  const double rho = std::hypot(p.x, p.y);
  const int index = static_cast<int>(std::floor((board_angle_deg(p) + 9.0) / 18.0)) % 20;
  const bool dark = index % 2 == 0;
  const double wire = wire_distance_mm(p);
  int ring = -1;
  // The radius windows do not overlap, so at most one ring matches; the wire test then removes the
  // strips along the radial wires.
  if (rho > 25.0 && rho < 92.0 && wire > kSingleWireMarginMm) ring = 0;
  else if (rho > 112.0 && rho < 154.0 && wire > kSingleWireMarginMm) ring = 1;
  else if (rho > 97.0 && rho < 107.0 && wire > kNarrowWireMarginMm) ring = 2;
  else if (rho > 160.0 && rho < 170.0 && wire > kNarrowWireMarginMm) ring = 3;
  // key is left untouched here, so callers must test the class before using it.
  if (ring < 0) return -1;
  key = ring * 20 + index;
  if (ring <= 1) return dark ? 1 : 0;
  return dark ? 2 : 3;
}

struct Bed {
  int cls = -1;
  double area_mm2 = 0.0, px = 0.0;
  double edges = 0.0;
  // Totals of grey and of grey squared, which give the deviation without a second pass over the
  // pixels.
  double sum = 0.0, sum2 = 0.0;
  // Hue is summed as a vector weighted by saturation, so reds at 350 and 10 degrees average to 0
  // instead of 180, and greyish pixels count little.
  double sat = 0.0, hue_c = 0.0, hue_s = 0.0;
};

// Returns -1 outside the image, a value no interpolated grey level can take.
float grey_at(const cv::Mat& g, cv::Point2d q) {
  if (q.x < 0 || q.y < 0 || q.x > g.cols - 2 || q.y > g.rows - 2) return -1.0f;
  const int x = static_cast<int>(q.x), y = static_cast<int>(q.y);
  const double fx = q.x - x, fy = q.y - y;
  const uchar* r0 = g.ptr<uchar>(y);
  const uchar* r1 = g.ptr<uchar>(y + 1);
  return static_cast<float>((r0[x] * (1 - fx) + r0[x + 1] * fx) * (1 - fy) + (r1[x] * (1 - fx) + r1[x + 1] * fx) * fy);
}

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

}  // namespace

// The names carry meaning: measure_ratio treats one that contains "hue" as an angle and the others
// as plain quantities.
std::vector<std::pair<std::string, double>> BedStats::measures() const {
  return {{"cream_edges_per_mm2", cream_edges_per_mm2}, {"black_edges_per_mm2", black_edges_per_mm2},
          {"cream_grey_std", cream_grey_std},           {"black_grey_std", black_grey_std},
          {"red_saturation", red_saturation},           {"red_hue_deg", red_hue_deg},
          {"green_saturation", green_saturation},       {"green_hue_deg", green_hue_deg},
          {"wire_contrast", wire_contrast}};
}

nlohmann::json BedStats::to_json() const {
  nlohmann::json j;
  j["px_per_mm"] = px_per_mm;
  for (const auto& [name, value] : measures()) j[name] = value;
  return j;
}

BedStats measure_beds(const cv::Mat& bgr, const cv::Matx33d& h) {
  cv::Mat grey, edges, hsv;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::Canny(grey, edges, 60, 140);
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  const cv::Matx33d inv = h.inv();
  // Bounding box of the double ring.
  cv::Rect2d box;
  for (int k = 0; k < 72; ++k) {
    const cv::Point2d q = apply(h, board_point(172.0, 5.0 * k));
    // OpenCV leaves empty rectangles out of a union, so each point gets a tiny size.
    box = k == 0 ? cv::Rect2d(q, cv::Size2d(1e-6, 1e-6)) : (box | cv::Rect2d(q, cv::Size2d(1e-6, 1e-6)));
  }
  const cv::Rect roi = cv::Rect(cv::Point(static_cast<int>(std::floor(box.x)), static_cast<int>(std::floor(box.y))),
                                cv::Point(static_cast<int>(std::ceil(box.br().x)), static_cast<int>(std::ceil(box.br().y)))) &
                       cv::Rect(0, 0, bgr.cols, bgr.rows);
  std::map<int, Bed> beds;
  for (int y = roi.y; y < roi.br().y; ++y)
    for (int x = roi.x; x < roi.br().x; ++x) {
      const cv::Point2d p = apply(inv, {double(x), double(y)});
      int key = 0;
      const int cls = bed_class(p, key);
      if (cls < 0) continue;
      // Board area of this pixel: the Jacobian of the inverse map.
      const cv::Point2d px = apply(inv, {x + 1.0, double(y)}) - p, py = apply(inv, {double(x), y + 1.0}) - p;
      // Perspective makes this area differ from pixel to pixel. If one pixel step covers 0.5 mm in
      // both directions, the area is 0.25 mm2, and px_per_mm becomes sqrt(1 / 0.25) = 2.
      const double area = std::abs(px.x * py.y - px.y * py.x);
      Bed& b = beds[key];
      b.cls = cls;
      b.area_mm2 += area;
      b.px += 1.0;
      b.edges += edges.at<uchar>(y, x) ? 1.0 : 0.0;
      const double g = grey.at<uchar>(y, x);
      b.sum += g;
      b.sum2 += g * g;
      const cv::Vec3b& c = hsv.at<cv::Vec3b>(y, x);
      b.sat += c[1] / 255.0;
      // 8-bit HSV stores half the hue angle, so 60 stands for 120 degrees, pure green.
      const double a = c[0] * 2.0 * CV_PI / 180.0;
      b.hue_c += std::cos(a) * c[1];
      b.hue_s += std::sin(a) * c[1];
    }
  std::vector<double> edge_d[2], grey_sd[2], sat[4], hue[4], ppm;
  for (const auto& [key, b] : beds) {
    // Beds that are barely visible would add noisy densities to the medians.
    if (b.px < kMinBedPixels) continue;
    ppm.push_back(std::sqrt(b.px / b.area_mm2));
    if (b.cls <= 1) {
      edge_d[b.cls].push_back(b.edges / b.area_mm2);
      const double m = b.sum / b.px;
      // Rounding can push the variance of an even bed just below zero; the clamp keeps the root
      // from becoming NaN.
      grey_sd[b.cls].push_back(std::sqrt(std::max(0.0, b.sum2 / b.px - m * m)));
    } else {
      sat[b.cls].push_back(b.sat / b.px);
      // atan2 returns -180 to 180, so red beds on either side of 0 stay neighbours when the median
      // orders them.
      hue[b.cls].push_back(std::atan2(b.hue_s, b.hue_c) * 180.0 / CV_PI);
    }
  }
  BedStats s;
  s.px_per_mm = median(ppm);
  s.cream_edges_per_mm2 = median(edge_d[0]);
  s.black_edges_per_mm2 = median(edge_d[1]);
  s.cream_grey_std = median(grey_sd[0]);
  s.black_grey_std = median(grey_sd[1]);
  s.red_saturation = median(sat[2]);
  s.red_hue_deg = median(hue[2]);
  s.green_saturation = median(sat[3]);
  s.green_hue_deg = median(hue[3]);

  // Radial wires: the crest within 1.5 mm of the nominal line against the beds 2.5–4 mm to
  // either side, on both single rings.
  std::vector<double> contrast;
  for (int k = 0; k < 20; ++k) {
    const double a = 9.0 + 18.0 * k;
    // Unit vector across the wire, which makes d a sideways distance in millimetres.
    const cv::Point2d n = board_point(1.0, a + 90.0);
    for (double r = 30.0; r < 153.0; r += 3.0) {
      // Skips the treble ring and the ends of the singles next to it.
      if (r > 90.0 && r < 116.0) continue;
      const cv::Point2d c = board_point(r, a);
      double crest = -1.0, side = 0.0;
      int sides = 0;
      bool ok = true;
      for (double d = -4.0; d <= 4.001; d += 0.25) {
        const float g = grey_at(grey, apply(h, c + d * n));
        // A profile that leaves the image at any step is dropped whole.
        if (g < 0) { ok = false; break; }
        if (std::abs(d) <= 1.5) crest = std::max(crest, double(g));
        if (std::abs(d) >= 2.5) side += g, ++sides;
      }
      // Brightest value near the line minus the mean of both sides; negative where the wire is
      // darker than its beds.
      if (ok && sides > 0) contrast.push_back(crest - side / sides);
    }
  }
  s.wire_contrast = median(contrast);
  return s;
}

std::vector<RealPhoto> read_real_photos(const std::string& dir) {
  namespace fs = std::filesystem;
  const fs::path truth = fs::path(dir) / "truth.json";
  std::error_code ec;
  // A missing truth file means no photos and is not an error. One that does not parse or has no
  // "photos" entry throws; the parser itself is told not to, so both cases end in the same
  // message.
  if (!fs::is_regular_file(truth, ec)) return {};
  std::ifstream in(truth);
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.contains("photos")) throw std::runtime_error("unreadable " + truth.string());
  auto matrix = [](const nlohmann::json& m) {
    cv::Matx33d h;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) h(r, c) = m.at(r).at(c).get<double>();
    return h;
  };
  std::vector<RealPhoto> out;
  for (const nlohmann::json& p : j["photos"]) {
    RealPhoto photo;
    photo.path = (fs::path(dir) / p.at("file").get<std::string>()).string();
    photo.size = {p.at("width").get<int>(), p.at("height").get<int>()};
    photo.board_to_image = matrix(p.at("board_to_image"));
    photo.board_to_image_surface = matrix(p.at("board_to_image_surface"));
    out.push_back(photo);
  }
  return out;
}

SceneSetup photo_scene(const RealPhoto& photo, Mix mix, std::uint64_t seed) {
  SceneSetup s;
  s.name = "photo";
  s.seed = seed;
  s.cameras = {SceneCamera::from_homography(photo.board_to_image_surface, photo.size)};
  s.light.kind = LightKind::ceiling;
  s.light.position_mm = {-300.0, -1500.0, -1200.0};
  if (mix == Mix::real) {
    s.board = real_board(seed);
    s.effects = real_effects(seed);
  } else {
    s.effects = Effects::webcam();
  }
  return s;
}

// An empty list returns a default BedStats.
BedStats mean_stats(const std::vector<BedStats>& v) {
  BedStats m;
  if (v.empty()) return m;
  const double n = static_cast<double>(v.size());
  for (const BedStats& s : v) {
    m.px_per_mm += s.px_per_mm / n;
    m.cream_edges_per_mm2 += s.cream_edges_per_mm2 / n;
    m.black_edges_per_mm2 += s.black_edges_per_mm2 / n;
    m.cream_grey_std += s.cream_grey_std / n;
    m.black_grey_std += s.black_grey_std / n;
    m.red_saturation += s.red_saturation / n;
    m.red_hue_deg += s.red_hue_deg / n;
    m.green_saturation += s.green_saturation / n;
    m.green_hue_deg += s.green_hue_deg / n;
    m.wire_contrast += s.wire_contrast / n;
  }
  return m;
}

double measure_ratio(const std::string& name, double photo, double rendered) {
  if (name.find("hue") != std::string::npos) {
    // Signed hue difference the short way round: photo -170 and rendered 170 give fmod(880, 360) -
    // 180 = -20, so the result is 1 - 20 / 60 = 0.67. Equal hues give 1, like equal values below.
    double d = std::fmod(rendered - photo + 540.0, 360.0) - 180.0;
    return 1.0 + d / 60.0;
  }
  return photo != 0.0 ? rendered / photo : 0.0;
}

}  // namespace arwk::scene
