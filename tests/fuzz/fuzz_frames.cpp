/*
 * Renders a fixed set of board scenes once per process, keeps their pixels in blocks of exact
 * size, and tells whether an address range lies inside one of them. The first call of frames()
 * does the rendering; descriptor() hands out the addresses and owned_range() checks against them,
 * so the buffers must never move or be freed. raw_number() and dump_request() belong together: one
 * marks a string, the other strips quotes and marker after the dump, so that a request can carry
 * number text which a json value could not hold.
 */
#include "fuzz_frames.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "scene/scene.h"

namespace arwk_fuzz {

namespace {

// JSON must escape control characters, so this one leaves dump() as the six characters that
// dump_request searches for.
constexpr char kRawMarker = '\x01';

}  // namespace

arwk::scene::SceneSetup one_dart_scene(const char* name, cv::Size size, int land_frame, int frame_count) {
  namespace sc = arwk::scene;
  sc::SceneSetup setup;
  setup.name = name;
  setup.cameras = {sc::webcam(size, 700.0, 35.0, 180.0)};
  sc::Dart d;
  d.tip_mm = {3.0, -101.0};
  d.land_frame = land_frame;
  setup.darts = {d};
  setup.frame_count = frame_count;
  return setup;
}

namespace {

// The dart lands in frame 1 of two, so frame 0 gives the empty board and frame 1 the same view
// with the dart. The bull is the board's origin projected into the picture.
void render_mono(cv::Size size, cv::Mat& empty, cv::Mat& dart, cv::Matx33d& h, cv::Point2d& bull) {
  const arwk::scene::Scene scene(one_dart_scene("fuzz_mono", size, 1, 2));
  empty = scene.render(0, 0);
  dart = scene.render(1, 0);
  h = scene.homography(0, 0);
  bull = scene.camera(0, 0).project(cv::Point2d(0.0, 0.0));
}

void render_three(cv::Size size, std::array<cv::Mat, 3>& empty, std::array<cv::Mat, 3>& dart,
                  std::array<cv::Matx33d, 3>& h) {
  namespace sc = arwk::scene;
  sc::SceneSetup setup;
  setup.name = "fuzz_three";
  setup.cameras = sc::rim_rig(3, size);
  sc::Dart d;
  d.tip_mm = {-30.0, 60.0};
  d.land_frame = 1;
  setup.darts = {d};
  setup.frame_count = 2;
  const sc::Scene scene(setup);
  for (int c = 0; c < 3; ++c) {
    empty[c] = scene.render(0, c);
    dart[c] = scene.render(1, c);
    h[c] = scene.homography(0, c);
  }
}

// Every rendered frame of f (const or not).
template <class F>
auto frame_mats(F& f) {
  std::vector<decltype(&f.mono_empty)> all{&f.mono_empty, &f.mono_dart, &f.mono_small_empty, &f.mono_small_dart};
  for (int c = 0; c < 3; ++c)
    for (auto* m : {&f.three_empty[c], &f.three_dart[c], &f.three_small_empty[c], &f.three_small_dart[c]}) all.push_back(m);
  return all;
}

// The frame's pixels in a heap block of exactly their size: OpenCV's own blocks carry
// alignment slack past the last pixel, where a read beyond the buffer goes unseen.
void own_exactly(cv::Mat& m) {
  // The copy below is one run of bytes, so the matrix must be continuous, without padding between
  // rows.
  const size_t bytes = m.total() * m.elemSize();
  auto* pixels = new uint8_t[bytes];  // kept for the process's life, like the frames
  std::memcpy(pixels, m.data, bytes);
  // A Mat built over foreign memory takes no ownership: the old block loses this reference, and
  // the new one is not freed with the header.
  m = cv::Mat(m.rows, m.cols, m.type(), pixels);
}

Frames* render_frames() {
  auto* f = new Frames();
  render_mono({480, 270}, f->mono_empty, f->mono_dart, f->mono_h, f->mono_bull);
  render_mono({240, 135}, f->mono_small_empty, f->mono_small_dart, f->mono_small_h, f->mono_small_bull);
  render_three({320, 180}, f->three_empty, f->three_dart, f->three_h);
  render_three({160, 90}, f->three_small_empty, f->three_small_dart, f->three_small_h);
  for (cv::Mat* m : frame_mats(*f)) own_exactly(*m);
  // The largest buffer holds a 40 by 30 picture of three bytes a pixel, 3600 bytes. The fill value
  // is cut to eight bits: 12 * 37 = 444 becomes 188.
  for (size_t n : {1u, 3u, 12u, 64u, 3u * 40u * 30u})
    f->small.emplace_back(n, static_cast<uint8_t>(n * 37));
  return f;
}

bool inside(uint64_t pointer, uint64_t length, const uint8_t* data, uint64_t size) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // Subtracting instead of adding pointer and length keeps huge values from wrapping round. With
  // size 100 and length 40, offset 60 passes and 61 does not; length <= size must be tested first,
  // or size - length would wrap.
  return pointer >= begin && length <= size && pointer - begin <= size - length;
}

bool inside(uint64_t pointer, uint64_t length, const cv::Mat& m) {
  return inside(pointer, length, m.data, m.total() * m.elemSize());
}

}  // namespace

const Frames& frames() {
  static Frames* f = render_frames();
  return *f;
}

bool owned_range(uint64_t pointer, uint64_t length) {
  const Frames& f = frames();
  static const std::vector<const cv::Mat*> mats = frame_mats(f);
  for (const cv::Mat* m : mats)
    if (inside(pointer, length, *m)) return true;
  for (const auto& b : f.small)
    if (inside(pointer, length, b.data(), b.size())) return true;
  return false;
}

json descriptor(const cv::Mat& image) {
  return {{"width", image.cols},
          {"height", image.rows},
          {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
          {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

json rows_of(const cv::Matx33d& h) {
  json rows = json::array();
  for (int i = 0; i < 3; ++i) rows.push_back({h(i, 0), h(i, 1), h(i, 2)});
  return rows;
}

const std::string& work_dir() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    const char* base = std::getenv("ARWK_FUZZ_WORK_DIR");
    const fs::path root = base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
    const fs::path path = root / ("arwk_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    // atexit takes a plain function, so the lambda cannot capture the path. Being built before the
    // registration, this string is destroyed only after the handler has run.
    static std::string kept = path.string();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(kept, ec);
    });
    return path.string();
  }();
  return dir;
}

json raw_number(const std::string& text) { return std::string(1, kRawMarker) + text; }

std::string dump_request(const json& request) {
  // Strings may hold raw input bytes; the replace handler substitutes invalid UTF-8 where the
  // default would throw.
  const std::string text = request.dump(-1, ' ', false, json::error_handler_t::replace);
  // The marker dumps as "\u0001...": drop the quotes and the escape.
  static const std::string open = "\"\\u0001";
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (true) {
    const size_t hit = text.find(open, at);
    if (hit == std::string::npos) break;
    // The first quote after the marker ends the string, so raw text must not contain one.
    // raw_number("1e999") is dumped as a quoted string and leaves here as the bare 1e999.
    const size_t close = text.find('"', hit + open.size());
    if (close == std::string::npos) break;
    out.append(text, at, hit - at);
    out.append(text, hit + open.size(), close - hit - open.size());
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace arwk_fuzz
