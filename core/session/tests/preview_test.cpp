/*
 * Checks the RGBA previews and JPEG snapshots that a Session produces from frames the tests put in
 * by hand. One synthetic 1280x720 scene is rendered for the whole suite, and its known homography
 * tells where a board point must appear in the output. A test first stores a frame under the
 * session's lock, then sends a JSON request and examines the returned size, pixels or decoded
 * JPEG. Without a stored frame both kinds of request come back empty-handed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"
#include "session/preview.h"
#include "session/session.h"

namespace arwk {
namespace {

json h_json(const cv::Matx33d& h) {
  json rows = json::array();
  for (int i = 0; i < 3; ++i) rows.push_back(json::array({h(i, 0), h(i, 1), h(i, 2)}));
  return rows;
}

// The scene, frame and homography are shared by the whole suite, while gtest builds a new fixture,
// and so a new session, for every test. Tests must not draw into *frame, because the change would
// carry over to later tests.
struct Previews : ::testing::Test {
  static void SetUpTestSuite() {
    scene::SceneSetup setup;
    setup.cameras = {scene::webcam({1280, 720})};
    scene = new scene::Scene(setup);
    frame = new cv::Mat(scene->render(0, 0));
    h = new cv::Matx33d(scene->homography(0, 0));
  }
  static void TearDownTestSuite() {
    delete scene;
    delete frame;
    delete h;
  }
  static scene::Scene* scene;
  static cv::Mat* frame;
  static cv::Matx33d* h;

  Session session;
  // Assigning a cv::Mat shares its pixels instead of copying them, so the session then refers to
  // the same image data as f.
  void show(const cv::Mat& f, std::uint64_t number) {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    session.current_frame = f;
    session.current_frame_number = number;
  }
  struct Out { int ok; std::uint32_t w = 0, h = 0; std::uint64_t n = 0; std::vector<std::uint8_t> px; };
  // The buffer is exactly as large as the capacity passed on, 1280 * 720 * 4 = 3,686,400 bytes by
  // default. The sizes in Out start at 0, so a refused request that writes nothing reads as 0 x 0.
  Out preview(const json& request, std::uint64_t capacity = 1280ull * 720 * 4) {
    Out o;
    o.px.assign(static_cast<std::size_t>(capacity), 0);
    o.ok = render_preview(session, request, o.px.data(), capacity, &o.w, &o.h, &o.n);
    return o;
  }
};
scene::Scene* Previews::scene = nullptr;
cv::Mat* Previews::frame = nullptr;
cv::Matx33d* Previews::h = nullptr;

TEST_F(Previews, SizesFollowTheRequestAndTheBuffer) {
  EXPECT_EQ(preview(json::object()).ok, 0);  // no frame yet
  show(*frame, 7);
  // The frame keeps its 16:9 shape inside the requested box: 640 x 640 gives the scale
  // min(640/1280, 640/720) = 0.5, hence 640 x 360. A box of zero still yields a 16 x 9 picture.
  struct Case { json request; std::uint32_t w, h; } cases[] = {
      {{{"max_w", 0}, {"max_h", 0}}, 16, 9},
      {{{"max_w", 640}, {"max_h", 640}}, 640, 360},
      {{{"max_w", 1e15}, {"max_h", 360}}, 640, 360},  // huge sizes are clamped, not allocated
  };
  for (const auto& c : cases) {
    const Out o = preview(c.request);
    ASSERT_EQ(o.ok, 1) << c.request;
    EXPECT_EQ(o.w, c.w);
    EXPECT_EQ(o.h, c.h);
    EXPECT_EQ(o.n, 7u);
  }
  cv::Mat small;
  cv::resize(*frame, small, {640, 360}, 0, 0, cv::INTER_AREA);
  show(small, 8);
  Out o = preview(json::object());
  EXPECT_EQ(o.ok, 1);
  EXPECT_EQ(o.w, 1280u);  // enlarged to the defaults
  EXPECT_EQ(o.h, 720u);
  const json req{{"max_w", 640}, {"max_h", 640}};
  // 640 * 360 * 4 = 921,600 bytes is an exact fit and must be accepted; one byte less is refused
  // and the width stays 0.
  EXPECT_EQ(preview(req, 640ull * 360 * 4).ok, 1);
  o = preview(req, 640ull * 360 * 4 - 1);
  EXPECT_EQ(o.ok, 0);
  EXPECT_EQ(o.w, 0u);
  EXPECT_EQ(preview({{"view", "board"}}).ok, 0);  // board view needs "h"
}

TEST_F(Previews, RgbaPixelsAndOverlayMarks) {
  show(*frame, 1);
  // "h" is sent even though nothing is drawn with it, so this shows that a homography alone leaves
  // the pixels untouched. The comparison below is byte for byte, which ties the preview to
  // INTER_AREA scaling and RGBA order.
  const Out plain = preview({{"max_w", 640}, {"max_h", 360}, {"h", h_json(*h)}, {"rings", false}});
  cv::Mat expected, rgba;
  cv::resize(*frame, expected, {640, 360}, 0, 0, cv::INTER_AREA);
  cv::cvtColor(expected, rgba, cv::COLOR_BGR2RGBA);
  ASSERT_EQ(plain.ok, 1);
  EXPECT_EQ(std::memcmp(plain.px.data(), rgba.data, 640 * 360 * 4), 0);  // no marks, no rings: plain frame

  // The third mark has its '#' in the wrong place and the fourth lacks "y". Neither may make the
  // request throw, unlike the mark at the end of this test whose "x" is a string.
  const json marks = json::array({{{"x", 0}, {"y", 0}, {"color", "#ff0000"}},
                                  {{"x", 100}, {"y", 0}},
                                  {{"x", -100}, {"y", 0}, {"color", "ff0000#"}},
                                  {{"x", 0}}});
  const Out marked = preview({{"max_w", 640}, {"max_h", 360}, {"h", h_json(*h)}, {"rings", false}, {"marks", marks}});
  auto at = [&](double x, double y) {
    // Scaling by 0.5 after the homography turns full-frame pixels into preview pixels. A point at
    // (640, 360) in the frame lands on (320, 180), which is byte (180 * 640 + 320) * 4 = 462,080.
    const Point2d p = project_point(from_matx(cv::Matx33d(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1) * *h), x, y);
    const std::size_t i = (static_cast<std::size_t>(std::lround(p.second)) * 640 + std::lround(p.first)) * 4;
    return cv::Vec4b(marked.px[i], marked.px[i + 1], marked.px[i + 2], marked.px[i + 3]);
  };
  EXPECT_EQ(at(0, 0), cv::Vec4b(255, 0, 0, 255));
  EXPECT_EQ(at(100, 0), cv::Vec4b(61, 220, 151, 255));   // default mark colour (R, G, B)
  EXPECT_EQ(at(-100, 0), cv::Vec4b(61, 220, 151, 255));  // malformed colour: default
  EXPECT_THROW(preview({{"h", h_json(*h)}, {"marks", json::array({{{"x", "a"}, {"y", 0}}})}}), json::exception);
}

TEST_F(Previews, BoardViewShowsTheBoardFromTheFrontWithRings) {
  show(*frame, 3);
  {
    // The bridge keeps a latest frame of its own behind its own mutex; it is set directly here
    // instead of through a detect step.
    std::lock_guard<std::mutex> lock(session.bridge.mutex);
    session.bridge.latest_frame = *frame;
  }
  const Out o = preview({{"view", "board"}, {"h", h_json(*h)}, {"max_w", 450}, {"max_h", 900}});
  ASSERT_EQ(o.ok, 1);
  EXPECT_EQ(o.w, 450u);
  EXPECT_EQ(o.h, 450u);
  // 1 px per mm: the ring colour lies on the outer double ring at 170 mm right of the centre.
  bool ring = false;
  // The centre is column 225, so 170 mm to the right is column 395. Two pixels either side are
  // searched and one match is enough.
  for (std::size_t x = 393; x <= 397; ++x) {
    const std::size_t i = (225u * 450u + x) * 4u;
    ring = ring || (std::abs(o.px[i] - 62) < 40 && std::abs(o.px[i + 1] - 198) < 40 && o.px[i + 2] > 215);
  }
  EXPECT_TRUE(ring);
  const std::vector<std::uint8_t> jpeg = encode_jpeg_snapshot(session, {{"view", "board"}, {"h", h_json(*h)}});
  const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  // No size was requested, so 960 x 960 is the default for a board snapshot.
  EXPECT_EQ(decoded.size(), cv::Size(960, 960));
  EXPECT_TRUE(encode_jpeg_snapshot(session, {{"view", "board"}}).empty());
}

TEST_F(Previews, JpegByFrameNumberOnlyFromTheCurrentOpen) {
  EXPECT_TRUE(encode_jpeg_snapshot(session, json::object()).empty());
  show(*frame, 5);
  cv::Mat old_frame(720, 1280, CV_8UC3, cv::Scalar(0, 0, 255));
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    session.kept_frames.push_back({old_frame, 1.0, 42, session.camera_generation.load()});
  }
  // The kept frame still carries number 42 but now belongs to an older generation, so the number
  // alone must not find it.
  ++session.camera_generation;  // a close: frame numbers restart at the next open
  EXPECT_TRUE(encode_jpeg_snapshot(session, {{"frame", 42}}).empty());
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    // Both entries now have number 42, the outdated one first, so a lookup has to compare the
    // generation as well.
    session.kept_frames.push_back({*frame, 2.0, 42, session.camera_generation.load()});
  }
  // 42.7 finds frame 42: a fractional number is cut off, not rounded up to 43, which does not
  // exist.
  const cv::Mat got = cv::imdecode(encode_jpeg_snapshot(session, {{"frame", 42.7}, {"max_width", 640}}), cv::IMREAD_COLOR);
  ASSERT_EQ(got.size(), cv::Size(640, 360));
  EXPECT_LT(got.at<cv::Vec3b>(5, 5)[2], 200);  // not the red frame of the earlier open
  EXPECT_TRUE(encode_jpeg_snapshot(session, {{"frame", 43}}).empty());
  EXPECT_THROW(encode_jpeg_snapshot(session, {{"frame", "42"}}), json::exception);

  // Quality is held within 30 to 100: 10 gives the same bytes as 30, and 150 the same as 100.
  const auto low = encode_jpeg_snapshot(session, {{"quality", 10}});
  const auto q30 = encode_jpeg_snapshot(session, {{"quality", 30}});
  const auto high = encode_jpeg_snapshot(session, {{"quality", 150}});
  const auto q100 = encode_jpeg_snapshot(session, {{"quality", 100}});
  EXPECT_EQ(low, q30);
  EXPECT_EQ(high, q100);
  EXPECT_LT(q30.size(), q100.size());
}

}  // namespace
}  // namespace arwk
