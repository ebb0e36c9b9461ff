/*
 * Turns camera frames into pictures for a caller, either as RGBA pixels in the caller's own buffer
 * or as JPEG bytes. Both paths share a frame under frame_mutex and scale it after the lock is
 * released, or ask the bridge for a straightened board view. The overlay is drawn on the RGBA path
 * alone, after scaling, so its transform has to lead from board millimetres to the pixels of the
 * finished picture. A missing frame or a short buffer yields 0 or no bytes, while wrongly typed
 * request fields can raise JSON exceptions.
 */
#include "session/preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "session/session.h"

namespace arwk {

namespace {

// Requested sizes are clamped before any allocation.
constexpr long long kSideMaxPx = 8192;
constexpr double kRingRadiiMm[] = {6.35, 15.9, 99.0, 107.0, 162.0, 170.0};
constexpr int kRingPoints = 120;
// Clockwise from the top in the board view: entry i is centred 18 * i degrees after the 20.
constexpr int kNumbers[] = {20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5};
// Channel order is blue, green, red, like the images drawn on; the RGBA path swaps them at the
// very end.
const cv::Scalar kRingColour(255, 198, 62);
const cv::Scalar kTwentyColour(77, 72, 229);
const cv::Scalar kMarkColour(151, 220, 61);

long long request_int(const json& request, const char* key, long long fallback) {
  if (!request.is_object() || !request.contains(key) || !request[key].is_number()) return fallback;
  const double v = request[key].get<double>();
  if (std::isnan(v)) return fallback;
  // The clamp comes before the cast because converting a double outside the integer's range is
  // undefined. Fractions are cut off, so 88.9 gives 88.
  return static_cast<long long>(std::clamp(v, -1e12, 1e12));
}

cv::Point map_point(const cv::Matx33d& t, double x, double y) {
  const Point2d p = project_point(from_matx(t), x, y);
  return cv::Point(static_cast<int>(std::nearbyint(p.first)), static_cast<int>(std::nearbyint(p.second)));
}

void outlined_text(cv::Mat& image, const std::string& text, cv::Point origin, double scale, int th,
                   const cv::Scalar& colour) {
  // The black copy is two pixels thicker and goes first, leaving a rim that keeps the text
  // readable on a bright picture.
  cv::putText(image, text, origin, cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(0, 0, 0), th + 2, cv::LINE_AA);
  cv::putText(image, text, origin, cv::FONT_HERSHEY_DUPLEX, scale, colour, th, cv::LINE_AA);
}

int hex_pair(const std::string& s, std::size_t at) {
  std::size_t used = 0;
  const int v = std::stoi(s.substr(at, 2), &used, 16);
  // stoi stops quietly at the first character it cannot read, so "1g" would pass as 1; the count
  // of characters used turns that into an exception.
  if (used != 2) throw std::invalid_argument("colour");
  return v;
}

cv::Matx33d homography_of(const json& h) {
  return to_matx(matrix3_from_json(h));
}

// Board view side from a request number; out-of-range values stay out of range so that
// the board view refuses them.
int board_view_side(long long value) {
  // Clamping must precede the narrowing: 4294968256 cast straight to int would wrap to 960 and
  // pass as an ordinary size.
  return static_cast<int>(std::clamp<long long>(value, -1, kSideMaxPx + 1));
}

}  // namespace

// Positions go through t, but line widths, dots and text are sized in pixels, with one set for
// pictures of 900 columns or more and a smaller one below.
void draw_board_overlay(cv::Mat& image, const cv::Matx33d& t, const json& request) {
  const bool wide = image.cols >= 900;
  const int th = wide ? 2 : 1;
  if (request.value("rings", true)) {
    for (double r : kRingRadiiMm) {
      std::vector<cv::Point> ring;
      for (int i = 0; i < kRingPoints; ++i) {
        const double a = 2.0 * CV_PI * i / kRingPoints;
        // Points are projected one by one, every 3 degrees, because a circle seen in perspective
        // is no longer a circle.
        ring.push_back(map_point(t, r * std::cos(a), r * std::sin(a)));
      }
      cv::polylines(image, ring, true, kRingColour, th, cv::LINE_AA);
    }
    for (int d = 0; d < 360; d += 18) {
      // Wires lie half a sector beside the numbers: d = 0 gives -99 degrees and d = 18 gives -81,
      // which enclose the 20 at -90.
      const double a = (d - 99) * CV_PI / 180.0;
      cv::line(image, map_point(t, 15.9 * std::cos(a), 15.9 * std::sin(a)),
               map_point(t, 170.0 * std::cos(a), 170.0 * std::sin(a)), kRingColour, th, cv::LINE_AA);
    }
    const double scale = wide ? 0.8 : 0.5;
    for (int i = 0; i < 20; ++i) {
      const double a = (18.0 * i - 90.0) * CV_PI / 180.0;
      const cv::Point c = map_point(t, 190.0 * std::cos(a), 190.0 * std::sin(a));
      const std::string text = std::to_string(kNumbers[i]);
      int base = 0;
      const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_DUPLEX, scale, th, &base);
      // putText takes the left end of the baseline, so half the text size is taken off to centre
      // the number on c.
      outlined_text(image, text, cv::Point(c.x - size.width / 2, c.y + size.height / 2), scale, th,
                    kNumbers[i] == 20 ? kTwentyColour : cv::Scalar(255, 255, 255));
    }
  }
  if (request.contains("marks") && request["marks"].is_array()) {
    const int r = wide ? 9 : 6;
    for (const json& mark : request["marks"]) {
      if (!mark.is_object() || !mark.contains("x") || !mark.contains("y")) continue;
      const cv::Point p = map_point(t, mark["x"].get<double>(), mark["y"].get<double>());
      cv::Scalar colour = kMarkColour;
      if (mark.contains("color") && mark["color"].is_string()) {
        const std::string c = mark["color"].get<std::string>();
        // The pairs are read from the back to get blue, green, red: "#3DDC97" becomes (151, 220,
        // 61). Text of another length or without the # keeps the default colour, but seven
        // characters with bad digits throw.
        if (c.size() == 7 && c[0] == '#') colour = cv::Scalar(hex_pair(c, 5), hex_pair(c, 3), hex_pair(c, 1));
      }
      cv::circle(image, p, r + 2, cv::Scalar(0, 0, 0), cv::FILLED, cv::LINE_AA);
      cv::circle(image, p, r, colour, cv::FILLED, cv::LINE_AA);
      if (mark.contains("text") && mark["text"].is_string() && !mark["text"].get<std::string>().empty())
        outlined_text(image, mark["text"].get<std::string>(), cv::Point(p.x + r + 4, p.y - r), wide ? 0.8 : 0.55, th,
                      cv::Scalar(255, 255, 255));
    }
  }
}

int render_preview(Session& session, const json& request, std::uint8_t* pixels, std::uint64_t capacity,
                   std::uint32_t* out_width, std::uint32_t* out_height, std::uint64_t* out_frame_number) {
  cv::Mat frame;
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    // This copies only the Mat header, so the lock is held briefly. The pixels stay shared, which
    // relies on writers replacing the Mat and not drawing into it. The number is read under the
    // same lock so that it belongs to this frame.
    frame = session.current_frame;
    number = session.current_frame_number;
  }
  if (frame.empty() || !pixels) return 0;
  const long long max_w = std::clamp<long long>(request_int(request, "max_w", 1280), 16, kSideMaxPx);
  const long long max_h = std::clamp<long long>(request_int(request, "max_h", 720), 16, kSideMaxPx);
  const bool has_h = request.is_object() && request.contains("h") && request["h"].is_array();
  cv::Mat image;
  if (request.value("view", std::string("camera")) == "board") {
    if (!has_h) return 0;
    // The board view is square, so the smaller limit wins: 1280 by 720 gives a side of 720.
    const int side = static_cast<int>(std::min(max_w, max_h));
    const double r = request.value("radius_mm", 225.0);
    image = session.bridge.board_view(matrix3_from_json(request["h"]), side, r);
    if (image.empty()) return 0;
    // Pixels per millimetre, matching the scale board_view uses: side 720 and radius 225 give 1.6,
    // so the centre is at 360 and the 170 mm ring lies 272 pixels from it.
    const double s = side / (2.0 * r);
    draw_board_overlay(image, cv::Matx33d(s, 0, side / 2.0, 0, s, side / 2.0, 0, 0, 1), request);
  } else {
    // One factor for both directions keeps the proportions: a 1920 by 1440 frame in 1280 by 720
    // gets min(0.5, 0.667) and becomes 960 by 720. A small frame is enlarged.
    const double s = std::min(static_cast<double>(max_h) / frame.rows, static_cast<double>(max_w) / frame.cols);
    const int w = std::max(1, static_cast<int>(std::floor(frame.cols * s)));
    const int h = std::max(1, static_cast<int>(std::floor(frame.rows * s)));
    cv::resize(frame, image, cv::Size(w, h), 0, 0, s < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    // The request's matrix leads to pixels of the full-size frame, so the scaling stands on the
    // left and is applied after it.
    if (has_h) draw_board_overlay(image, cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1) * homography_of(request["h"]), request);
  }
  // Computed in 64 bits and compared before the first write, so a buffer that is too small stays
  // untouched.
  const std::uint64_t needed = static_cast<std::uint64_t>(image.rows) * static_cast<std::uint64_t>(image.cols) * 4u;
  if (needed > capacity) return 0;
  // This Mat only wraps the caller's memory. Its size and type are exactly what cvtColor produces,
  // so the conversion writes into it in place; with any mismatch OpenCV would allocate a new image
  // and the caller's buffer would stay unwritten.
  cv::Mat out(image.rows, image.cols, CV_8UC4, pixels);
  cv::cvtColor(image, out, cv::COLOR_BGR2RGBA);
  *out_width = static_cast<std::uint32_t>(image.cols);
  *out_height = static_cast<std::uint32_t>(image.rows);
  *out_frame_number = number;
  return 1;
}

std::vector<std::uint8_t> encode_jpeg_snapshot(Session& session, const json& request) {
  const int quality = static_cast<int>(std::clamp<long long>(request_int(request, "quality", 88), 30, 100));
  cv::Mat image;
  if (request.value("view", std::string("camera")) == "board") {
    if (!request.contains("h")) return {};
    // Unlike the preview, an unusable size is not pulled into range here but ends in the exception
    // board_view throws.
    image = session.bridge.board_view(matrix3_from_json(request["h"]), board_view_side(request_int(request, "size", 960)),
                                      request.value("radius_mm", 255.0));
  } else {
    if (request.contains("frame")) {
      const json& f = request["frame"];
      if (!f.is_number()) throw json::type_error::create(302, "type must be number, but is " + std::string(f.type_name()), &f);
      // A negative floating-point number is raised to 0 first, because casting it to an unsigned
      // type is undefined.
      const std::uint64_t wanted = f.is_number_float() ? static_cast<std::uint64_t>(std::max(0.0, f.get<double>()))
                                                       : f.get<std::uint64_t>();
      std::lock_guard<std::mutex> lock(session.frame_mutex);
      const std::uint64_t generation = session.camera_generation.load();
      // Numbers restart at every open: only frames of the current open answer, the newest first.
      for (auto it = session.kept_frames.rbegin(); it != session.kept_frames.rend(); ++it)
        if (it->number == wanted && it->generation == generation) {
          image = it->frame;
          break;
        }
    } else {
      std::lock_guard<std::mutex> lock(session.frame_mutex);
      image = session.current_frame;
    }
    const long long max_width = std::clamp<long long>(request_int(request, "max_width", 1280), 1, kSideMaxPx);
    // Snapshots are only ever shrunk; a narrower frame keeps its size.
    if (!image.empty() && image.cols > max_width) {
      cv::Mat small;
      const int rows = std::max(1, static_cast<int>(std::floor(static_cast<double>(max_width) / image.cols * image.rows)));
      cv::resize(image, small, cv::Size(static_cast<int>(max_width), rows), 0, 0, cv::INTER_AREA);
      image = small;
    }
  }
  // Also reached when no kept frame carries the wanted number.
  if (image.empty()) return {};
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) return {};
  return bytes;
}

}  // namespace arwk
