/*
 * Turns a rendered float image into what a camera would deliver, with finish_frame applying gain,
 * blur, glow, shift, noise and JPEG loss in that order. Random values come from generators seeded
 * through mix_seed with the scene seed, the frame or camera and a constant per effect, so a frame
 * comes out the same whichever frames were made before it. The vignette, soft-focus and noise maps
 * do not depend on the frame, so one set can be passed in for many frames. Bumps change the camera
 * pose instead of the pixels.
 */
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "scene/detail.h"

namespace arwk::scene {

Effects Effects::none() { return {}; }

Effects Effects::webcam() {
  Effects fx;
  fx.exposure_drift = 0.01;
  fx.flicker = 0.004;
  fx.noise_sigma = 2.2;
  fx.defocus_sigma_px = 0.55;
  fx.jpeg_quality = 88;
  fx.vignetting = 0.22;
  fx.white_balance = {0.97, 1.0, 1.03};
  return fx;
}

}  // namespace arwk::scene

namespace arwk::scene::detail {

// Folds the arguments in one after another, so their order matters: (frame, camera) and (camera,
// frame) give different seeds. Negative values wrap to large unsigned ones, which is well defined.
std::uint64_t mix_seed(std::uint64_t seed, std::int64_t a, std::int64_t b, std::int64_t c) {
  std::uint64_t h = seed ^ 0x9E3779B97F4A7C15ull;
  for (std::int64_t v : {a, b, c}) {
    h ^= static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  // Zero is a state from which a multiply-with-carry generator cannot move.
  return h ? h : 1;
}

double frame_gain(const Effects& fx, std::uint64_t seed, int frame, int camera, double fps) {
  double g = 1.0;
  if (fx.exposure_drift != 0.0) {
    // Seeded by camera and not by frame, so the phase stays fixed over time and the gain follows a
    // smooth sine, with its own phase per camera.
    cv::RNG rng(mix_seed(seed, camera, 0, 0xE1));
    double phase = rng.uniform(0.0, 2 * CV_PI);
    // One cycle lasts seven seconds, 210 frames at 30 fps. The floor of 1 keeps the division valid
    // when fps is 0.
    double period_frames = std::max(1.0, 7.0 * fps);
    g *= 1.0 + fx.exposure_drift * std::sin(2 * CV_PI * frame / period_frames + phase);
  }
  if (fx.flicker != 0.0) {
    // Mains flicker reaches every camera alike.
    cv::RNG rng(mix_seed(seed, frame, 0, 0xF1));
    g *= 1.0 + fx.flicker * rng.uniform(-1.0, 1.0);
  }
  double step = 1.0;
  int step_frame = -1;
  // The latest step at or before this frame wins, whatever the order of the list; for equal frames
  // the later entry does. Factors replace each other: 0.5 at frame 10 and 0.8 at frame 20 give 0.8
  // at frame 25, not 0.4.
  for (const LightStep& s : fx.light_steps)
    if (s.frame <= frame && s.frame >= step_frame) {
      step = s.factor;
      step_frame = s.frame;
    }
  return g * step;
}

cv::Point2d frame_jitter(const Effects& fx, std::uint64_t seed, int frame, int camera) {
  if (fx.jitter_px <= 0.0) return {0.0, 0.0};
  cv::RNG rng(mix_seed(seed, frame, camera, 0x71));
  double x = rng.uniform(-fx.jitter_px, fx.jitter_px);
  double y = rng.uniform(-fx.jitter_px, fx.jitter_px);
  return {x, y};
}

// Counts the bumps that bumped applies, so two frames with equal counts for a camera share one
// pose.
int bump_count(const Effects& fx, int camera, int frame) {
  int n = 0;
  for (const CameraBump& b : fx.bumps)
    if (b.camera == camera && b.frame <= frame) ++n;
  return n;
}

SceneCamera bumped(const SceneCamera& cam, const Effects& fx, int camera, int frame) {
  SceneCamera c = cam;
  for (const CameraBump& b : fx.bumps) {
    if (b.camera != camera || b.frame > frame) continue;
    // The angle that moves the image centre by the wanted pixels: 20 px at a focal length of 1000
    // px is about 1.15 degrees.
    double yaw = std::atan(b.shift_px.x / c.K(0, 0));
    double pitch = -std::atan(b.shift_px.y / c.K(1, 1));
    double roll = b.roll_deg * CV_PI / 180.0;
    cv::Matx33d ry(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    cv::Matx33d rx(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    cv::Matx33d rz(std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1);
    cv::Matx33d rb = rz * ry * rx;
    // Turning R and t by the same matrix leaves the camera centre where it was. Bumps add up in
    // list order.
    c.R = rb * c.R;
    c.t = rb * c.t;
  }
  return c;
}

// Unit-variance noise; finish_frame scales it by noise_sigma.
cv::Mat noise_field(cv::Size size, std::uint64_t seed, int camera) {
  cv::Mat n(size, CV_32FC3);
  cv::RNG rng(mix_seed(seed, camera, 0, 0x4F));
  rng.fill(n, cv::RNG::NORMAL, 0.0, 1.0);
  return n;
}

cv::Mat vignette_map(cv::Size size, double strength) {
  cv::Mat m(size, CV_32F);
  double cx = 0.5 * (size.width - 1), cy = 0.5 * (size.height - 1);
  double rmax2 = cx * cx + cy * cy;
  for (int y = 0; y < size.height; ++y) {
    float* row = m.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / rmax2;
      // r2 runs from 0 at the centre to 1 in the corners, so strength 0.22 leaves 0.78 of the
      // light there.
      row[x] = static_cast<float>(1.0 - strength * r2 * (0.9 + 0.1 * r2));
    }
  }
  return m;
}

cv::Mat soft_focus_map(cv::Size size, double strength) {
  cv::Mat m(size, CV_32F);
  double cx = 0.5 * (size.width - 1), cy = 0.5 * (size.height - 1);
  double rmax2 = cx * cx + cy * cy;
  for (int y = 0; y < size.height; ++y) {
    float* row = m.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / rmax2;
      // The blend weight of the glow: strength 0.4 gives 0.06 at the centre and 0.4 in the
      // corners.
      row[x] = static_cast<float>(std::min(0.9, strength * (0.15 + 0.85 * r2)));
    }
  }
  return m;
}

// The Mat header is passed by value but its pixels are shared, so the gain and blur steps
// overwrite the caller's image. Vignette and soft maps must cover the image; the noise field may
// have another size because reading it wraps.
cv::Mat finish_frame(cv::Mat img, const Effects& fx, std::uint64_t seed, int frame, int camera,
                     double fps, const cv::Mat& vignette, const cv::Mat& noise, const cv::Mat& soft,
                     double gain, cv::Point2d shift_px) {
  const double g = frame_gain(fx, seed, frame, camera, fps) * gain;
  const cv::Vec3f gains(static_cast<float>(g * fx.white_balance[0]), static_cast<float>(g * fx.white_balance[1]),
                        static_cast<float>(g * fx.white_balance[2]));
  const bool vig = fx.vignetting > 0.0 && !vignette.empty();
  for (int y = 0; y < img.rows; ++y) {
    cv::Vec3f* row = img.ptr<cv::Vec3f>(y);
    const float* v = vig ? vignette.ptr<float>(y) : nullptr;
    for (int x = 0; x < img.cols; ++x) {
      cv::Vec3f& p = row[x];
      float k = v ? v[x] : 1.0f;
      p = cv::Vec3f(p[0] * gains[0] * k, p[1] * gains[1] * k, p[2] * gains[2] * k);
    }
  }
  if (fx.defocus_sigma_px > 0.0) cv::GaussianBlur(img, img, cv::Size(0, 0), fx.defocus_sigma_px);
  if (fx.soft_focus > 0.0 && !soft.empty()) {
    // A wide glow of the lens, stronger toward the corners where the focus falls off.
    cv::Mat small, wide;
    // At half size a sigma of 1.2 reaches about 2.4 full pixels.
    cv::resize(img, small, cv::Size(img.cols / 2, img.rows / 2), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 1.2);
    cv::resize(small, wide, img.size(), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < img.rows; ++y) {
      cv::Vec3f* p = img.ptr<cv::Vec3f>(y);
      const cv::Vec3f* q = wide.ptr<cv::Vec3f>(y);
      const float* w = soft.ptr<float>(y);
      for (int x = 0; x < img.cols; ++x) p[x] += (q[x] - p[x]) * w[x];
    }
  }
  cv::Point2d j = frame_jitter(fx, seed, frame, camera) + shift_px;
  if (j.x != 0.0 || j.y != 0.0) {
    cv::Mat moved;
    // Positive shifts move the picture right and down; reflection fills the uncovered edge.
    cv::warpAffine(img, moved, cv::Matx23d(1, 0, j.x, 0, 1, j.y), img.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    img = moved;
  }
  cv::Mat out(img.size(), CV_8UC3);
  if (fx.noise_sigma > 0.0 && !noise.empty()) {
    // Each frame reads the camera's noise field from its own random offset.
    cv::RNG rng(mix_seed(seed, frame, camera, 0x4E));
    const int ox = rng.uniform(0, noise.cols), oy = rng.uniform(0, noise.rows);
    // Shot noise grows with the signal; sigma is the value at mid grey.
    const float s = static_cast<float>(fx.noise_sigma);
    for (int y = 0; y < img.rows; ++y) {
      const cv::Vec3f* p = img.ptr<cv::Vec3f>(y);
      const cv::Vec3f* n = noise.ptr<cv::Vec3f>((y + oy) % noise.rows);
      cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
      for (int x = 0, nx = ox % noise.cols; x < img.cols; ++x, nx = nx + 1 == noise.cols ? 0 : nx + 1)
        for (int c = 0; c < 3; ++c) {
          float v = p[x][c] * 255.0f;
          // The level is 1.0 at signal 0.5, about 0.55 at black and 1.30 at white.
          float level = std::sqrt(std::max(p[x][c], 0.0f) * 1.4f + 0.3f);
          o[x][c] = cv::saturate_cast<uchar>(v + n[nx][c] * s * level);
        }
    }
  } else {
    img.convertTo(out, CV_8UC3, 255.0);
  }
  if (fx.jpeg_quality > 0) {
    std::vector<unsigned char> buf;
    cv::imencode(".jpg", out, buf, {cv::IMWRITE_JPEG_QUALITY, std::min(fx.jpeg_quality, 100)});
    out = cv::imdecode(buf, cv::IMREAD_COLOR);
  }
  return out;
}

}  // namespace arwk::scene::detail
