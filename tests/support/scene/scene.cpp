/*
 * Builds a dartboard scene from its setup and answers, for a frame and a camera, what is seen and
 * what is true. The constructor checks the setup, fixes the canvas margin and plans the takeouts;
 * after that the plan is only read. Rendering copies a cached board view, draws the darts and the
 * hand over it, bends the result through the lens map if there is one, and finishes with the
 * photometric effects. The pixel queries and the truth list read the same plan as the renderer.
 * Caches filled on demand are guarded by mutexes, so frames can be rendered from several threads.
 */
#include <algorithm>
#include <list>
#include <string>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "scene/detail.h"

namespace arwk::scene {

using namespace detail;

const char* event_name(EventKind kind) {
  switch (kind) {
    case EventKind::land: return "land";
    case EventKind::bounce_out: return "bounce_out";
    case EventKind::pull: return "pull";
  }
  return "land";
}

// The draws come from one generator in a fixed order, so a draw added or moved here changes the
// later values for the same seed.
DartStyle random_dart_style(std::uint64_t seed) {
  cv::RNG rng(mix_seed(seed, 0x57, 0, 0));
  static const cv::Vec3d kFlights[] = {
      {0.10, 0.10, 0.80}, {0.75, 0.35, 0.05}, {0.10, 0.65, 0.10}, {0.05, 0.75, 0.85},
      {0.60, 0.10, 0.55}, {0.85, 0.85, 0.85}, {0.08, 0.08, 0.08}, {0.05, 0.45, 0.90},
      {0.80, 0.70, 0.20}, {0.35, 0.10, 0.70}};
  static const cv::Vec3d kShafts[] = {{0.12, 0.12, 0.12}, {0.75, 0.75, 0.75}, {0.10, 0.10, 0.60},
                                      {0.55, 0.25, 0.05}, {0.85, 0.85, 0.85}};
  DartStyle s;
  int f = rng.uniform(0, 10);
  // The offset is 1 to 9, so the accent colour never equals the flight colour: f = 7 with offset 5
  // gives 12 % 10 = 2.
  int a = (f + rng.uniform(1, 10)) % 10;
  s.flight_bgr = kFlights[f];
  s.flight_accent_bgr = kFlights[a];
  s.shaft_bgr = kShafts[rng.uniform(0, 5)];
  double tone = rng.uniform(0.42, 0.62);
  s.barrel_bgr = {tone, tone, tone * 1.03};
  s.barrel_length_mm = rng.uniform(42.0, 52.0);
  s.barrel_radius_mm = rng.uniform(3.0, 3.6);
  s.point_length_mm = rng.uniform(21.0, 27.0);
  s.shaft_length_mm = rng.uniform(30.0, 41.0);
  return s;
}

namespace {

// How many frames a bounced dart stays in view, counted from its bounce frame.
constexpr int kFallFrames = 8;
// How far the hand draws a dart out along its axis during pull_frames.
constexpr double kPullMm = 110.0;
// Distance along the axis from the stuck tip to the middle of the in-flight blur streak.
constexpr double kFlightDistanceMm = 260.0;
// Must stay odd: k - kBlurSamples / 2 then runs evenly from -3 to 3, and the middle sample is the
// pose that the tip queries use.
constexpr int kBlurSamples = 7;

// The static part of one camera's view: the board canvas (float) and, for a distorted
// camera, where each image pixel lies on the canvas.
struct BoardView {
  cv::Mat board;
  // Both are empty for a camera without radial distortion, which is how render knows to skip the
  // remap.
  cv::Mat map_x, map_y;
};

// Where the hand is at one frame and which dart axis it lines up with. hand_at blends neighbouring
// keys, so frames must rise along a plan.
struct HandKey {
  int frame;
  cv::Vec3d grip;
  cv::Vec3d toward;
};

// One plan per takeout, at the same index as in setup.takeouts. A takeout that finds no dart has
// no keys and shows no hand.
struct HandPlan {
  std::vector<HandKey> keys;
  cv::Vec3d hang{0.0, 1.0, 0.0};  // the forearm's direction away from the hand
  std::vector<std::pair<int, int>> grabs;  // dart, frame of the grab
};

struct DartTrack {
  int grab = -1;  // frame the hand holds it, -1 never
  int hand = -1;  // takeout index
  int stuck_until = -1;  // first frame no longer stuck, -1 never
};

// Smoothstep from 0 to 1 with zero speed at both ends, so the hand starts and stops softly:
// ease(0.25) = 0.0625 * 2.5 = 0.156.
double ease(double t) { return t * t * (3.0 - 2.0 * t); }

// A point 45 % along the barrel. With the default style it lies 24 + 0.45 * 46 = 44.7 mm behind
// the tip.
cv::Vec3d grip_point(const Dart& d) {
  DartPose p = stuck_pose(d);
  return p.tip + p.axis * (d.style.point_length_mm + 0.45 * d.style.barrel_length_mm);
}

}  // namespace

// The setup, tracks, hands and margin are fixed once the constructor ends, so const methods read
// them without a lock. The mutable maps are filled on demand and need the mutex.
struct Scene::Impl {
  SceneSetup setup;
  std::vector<DartTrack> tracks;
  std::vector<HandPlan> hands;
  int margin = 0;

  mutable std::mutex mutex;
  // Keyed by camera and number of bumps so far, not by frame.
  mutable std::map<std::pair<int, int>, std::shared_ptr<const BoardView>> bases;
  mutable std::map<int, cv::Mat> vignettes;
  mutable std::map<int, cv::Mat> noises;
  mutable std::map<int, cv::Mat> softs;

  void plan();
  bool stuck(int dart, int frame) const;
  // The dart's poses in a frame (several for motion blur); empty when not in view.
  std::vector<DartPose> poses(int dart, int frame) const;
  bool hand_at(int frame, cv::Vec3d& grip, cv::Vec3d& toward, int& index) const;
  // Auto exposure's gain and the impact shake of a frame.
  double exposure_gain(int frame, int camera) const;
  cv::Point2d shake(int frame, int camera) const;
  std::vector<std::vector<Face>> faces(int frame) const;
  std::shared_ptr<const BoardView> base(int camera, int frame) const;
  // Bumps are included, per-frame jitter and impact shake are not. Scene::camera adds those for
  // the pixel queries, while render draws without them. A bad camera index throws through at().
  SceneCamera camera_no_jitter(int frame, int camera) const {
    return bumped(setup.cameras.at(camera), setup.effects, camera, frame);
  }
};

// Works out when each dart leaves the board and where the hand is. Bounces go in first because
// stuck(), which fills an empty takeout list, reads stuck_until. Takeouts are then planned in list
// order, each seeing the grabs of those before it.
void Scene::Impl::plan() {
  tracks.assign(setup.darts.size(), {});
  for (size_t i = 0; i < setup.darts.size(); ++i)
    if (setup.darts[i].bounce_frame >= 0) tracks[i].stuck_until = setup.darts[i].bounce_frame;
  for (size_t t = 0; t < setup.takeouts.size(); ++t) {
    const Takeout& to = setup.takeouts[t];
    std::vector<int> order = to.darts;
    if (order.empty())
      for (size_t i = 0; i < setup.darts.size(); ++i)
        if (stuck(static_cast<int>(i), to.start_frame) && tracks[i].grab < 0) order.push_back(static_cast<int>(i));
    HandPlan hp;
    if (order.empty()) {
      // The empty plan keeps hands aligned with the takeout indices that tracks[d].hand stores.
      hands.push_back(hp);
      continue;
    }
    // The hand comes up from below, close to the board, or from the side it is told.
    cv::Vec3d away(40.0, 420.0, -110.0);
    // For from_deg 90 the direction is (1, 0), so the hand starts 420 mm to the right of the grip
    // and 110 mm out from the wall. The z part is negative because the room side of the board has
    // z < 0.
    if (to.from_deg != 180.0) {
      const cv::Point2d dir = board_point(1.0, to.from_deg);
      away = {420.0 * dir.x, 420.0 * dir.y, -110.0};
      hp.hang = cv::normalize(cv::Vec3d(dir.x, dir.y, 0.0));
    }
    int f = to.start_frame;
    const Dart& first = setup.darts.at(order[0]);
    hp.keys.push_back({f, grip_point(first) + away, stuck_pose(first).axis});
    for (size_t k = 0; k < order.size(); ++k) {
      int d = order[k];
      if (d < 0 || d >= static_cast<int>(setup.darts.size())) throw std::invalid_argument("takeout: no such dart");
      const Dart& dart = setup.darts[d];
      cv::Vec3d axis = stuck_pose(dart).axis;
      // The first dart takes the full approach, later ones half of it but at least 2 frames.
      // Starting at 100 with approach 10, pull 6 and leave 10, two darts are grabbed at 110 and
      // 121, drawn out by 116 and 127, and the hand is gone after 137.
      f += k == 0 ? std::max(1, to.approach_frames) : std::max(2, to.approach_frames / 2);
      hp.keys.push_back({f, grip_point(dart), axis});
      hp.grabs.push_back({d, f});
      tracks[d].grab = f;
      tracks[d].hand = static_cast<int>(t);
      // The dart still counts as stuck in the grab frame, where the hand only touches it, and
      // moves from f + 1 on. An earlier bounce frame is kept.
      if (tracks[d].stuck_until < 0 || tracks[d].stuck_until > f + 1) tracks[d].stuck_until = f + 1;
      f += std::max(1, to.pull_frames);
      hp.keys.push_back({f, grip_point(dart) + axis * kPullMm, axis});
    }
    HandKey last = hp.keys.back();
    // The hand leaves by the same offset it came in with, measured from where the last pull ended.
    hp.keys.push_back({f + std::max(1, to.leave_frames), last.grip + away, last.toward});
    hands.push_back(hp);
  }
}

// Stuck from land_frame up to, but not including, stuck_until.
bool Scene::Impl::stuck(int dart, int frame) const {
  const Dart& d = setup.darts[dart];
  const DartTrack& t = tracks[dart];
  return frame >= d.land_frame && (t.stuck_until < 0 || frame < t.stuck_until);
}

// Finds the hand by blending the two keys around the frame. If two takeouts overlap in time, the
// one listed first is shown. The outputs are set only when it returns true.
bool Scene::Impl::hand_at(int frame, cv::Vec3d& grip, cv::Vec3d& toward, int& index) const {
  for (size_t h = 0; h < hands.size(); ++h) {
    const auto& keys = hands[h].keys;
    if (keys.empty() || frame < keys.front().frame || frame > keys.back().frame) continue;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      // Stops at the first segment ending at or after the frame, so a frame that falls on a later
      // key gives s = 1 and exactly that key's grip.
      if (frame > keys[k + 1].frame) continue;
      double span = keys[k + 1].frame - keys[k].frame;
      double s = span > 0 ? ease((frame - keys[k].frame) / span) : 1.0;
      grip = keys[k].grip * (1 - s) + keys[k + 1].grip * s;
      toward = cv::normalize(keys[k].toward * (1 - s) + keys[k + 1].toward * s);
      index = static_cast<int>(h);
      return true;
    }
  }
  return false;
}

// The cases follow a dart's life and the first match returns: in flight, landing, held by the
// hand, falling, stuck. The grab is tested before the bounce, so a dart the hand has taken follows
// the hand and no longer falls.
std::vector<DartPose> Scene::Impl::poses(int dart, int frame) const {
  const Dart& d = setup.darts[dart];
  const DartTrack& t = tracks[dart];
  DartPose p = stuck_pose(d);
  if (frame < d.land_frame) {
    if (setup.effects.motion_blur && frame == d.land_frame - 1) {
      std::vector<DartPose> out;
      for (int k = 0; k < kBlurSamples; ++k) {
        DartPose q = p;
        // The offsets run from 150 * -3 / 7 = -64 mm to +64 mm, so the streak covers tips about
        // 196 to 324 mm out along the axis.
        q.tip = p.tip + p.axis * (kFlightDistanceMm + 150.0 * (k - kBlurSamples / 2) / kBlurSamples);
        out.push_back(q);
      }
      return out;
    }
    return {};
  }
  // A dart that bounces in its landing frame skips the quiver and is drawn falling instead.
  if (setup.effects.landing_blur && frame == d.land_frame && d.bounce_frame != frame) {
    // The rear quivers about the stuck point: the tip sharp, the flight smeared.
    std::vector<DartPose> out;
    cv::Vec3d side = p.axis.cross(cv::Vec3d(0, 0, -1));
    // A dart standing straight out from the board has no cross product with the normal, so the x
    // axis stands in; normalising a zero vector would give no usable rotation axis.
    side = cv::norm(side) > 1e-6 ? cv::normalize(side) : cv::Vec3d(1, 0, 0);
    for (int k = 0; k < kBlurSamples; ++k) {
      DartPose q = p;
      cv::Matx33d rot;
      // Turns the axis by -3, -2, -1, 0, 1, 2 and 3 degrees while the tip stays put; the middle
      // sample is the stuck pose itself.
      cv::Rodrigues(side * (3.0 * CV_PI / 180.0 * (k - kBlurSamples / 2) / (kBlurSamples / 2)), rot);
      q.axis = cv::normalize(rot * p.axis);
      out.push_back(q);
    }
    return out;
  }
  if (t.grab >= 0 && frame >= t.grab) {
    cv::Vec3d grip, toward;
    int index = -1;
    // Once the hand that took this dart is out of view, or another takeout's hand is the one
    // shown, the dart is gone as well.
    if (!hand_at(frame, grip, toward, index) || index != t.hand) return {};
    // Moves the dart by as much as the hand has moved from its grip. At the grab frame that shift
    // is zero, so the dart does not jump.
    p.tip += grip - grip_point(d);
    return {p};
  }
  if (d.bounce_frame >= 0 && frame >= d.bounce_frame && (t.grab < 0 || frame < t.grab)) {
    // Counts from 1, so the dart has already left its hole in the bounce frame, in step with
    // stuck().
    int k = frame - d.bounce_frame + 1;
    if (k > kFallFrames) return {};
    double tt = k / setup.fps;
    // Free fall in millimetres, y down, with a steady drift away from the wall. At 30 fps and k =
    // 3, tt is 0.1 s: 49 mm down and 42 mm out.
    p.tip += cv::Vec3d(0.0, 0.5 * 9810.0 * tt * tt, -420.0 * tt);
    // In radians, about 29 degrees a frame.
    double ang = 0.5 * k;  // rear drops as it falls away
    cv::Vec3d side = p.axis.cross(cv::Vec3d(0, 1, 0));
    if (cv::norm(side) > 1e-6) {
      cv::Matx33d rot;
      cv::Rodrigues(cv::normalize(side) * ang, rot);
      p.axis = cv::normalize(rot * p.axis);
    }
    return {p};
  }
  return {p};
}

// Gives no layer for a bare board, one for a sharp frame, and kBlurSamples layers when a dart is
// blurred. The hand and sharp darts are repeated in each layer, so only the blurred darts differ
// between them.
std::vector<std::vector<Face>> Scene::Impl::faces(int frame) const {
  std::vector<Face> common;
  std::vector<std::vector<DartPose>> blurred;
  std::vector<int> blurred_ids;
  for (size_t i = 0; i < setup.darts.size(); ++i) {
    auto ps = poses(static_cast<int>(i), frame);
    // The dart's index goes in with its faces; tip_visible compares it with the id it finds at a
    // pixel.
    if (ps.size() == 1) add_dart_faces(setup.darts[i].style, ps[0], static_cast<int>(i), common);
    if (ps.size() > 1) {
      blurred.push_back(ps);
      blurred_ids.push_back(static_cast<int>(i));
    }
  }
  cv::Vec3d grip, toward;
  int index;
  if (hand_at(frame, grip, toward, index)) add_hand_faces(grip, toward, common, hands[index].hang);
  if (blurred.empty()) {
    if (common.empty()) return {};
    return {common};
  }
  std::vector<std::vector<Face>> layers;
  for (int k = 0; k < kBlurSamples; ++k) {
    std::vector<Face> layer = common;
    for (size_t b = 0; b < blurred.size(); ++b)
      add_dart_faces(setup.darts[blurred_ids[b]].style, blurred[b][k], blurred_ids[b], layer);
    layers.push_back(std::move(layer));
  }
  return layers;
}

namespace {

// Renders the board through an ideal pinhole with a border of margin, then precomputes the lens
// lookup for a distorted camera, so that bending a frame later costs one remap.
std::shared_ptr<const BoardView> make_view(const BoardLayout& board, const Light& light, const SceneCamera& cam,
                                           int margin) {
  auto b = std::make_shared<BoardView>();
  SceneCamera canvas = canvas_camera(cam, margin);
  b->board = render_board(board, light, canvas);
  if (cam.radial[0] != 0.0 || cam.radial[1] != 0.0) {
    // For each pixel of the distorted image, where it lies on the ideal canvas.
    std::vector<cv::Point2f> px;
    px.reserve(static_cast<size_t>(cam.size.area()));
    for (int y = 0; y < cam.size.height; ++y)
      for (int x = 0; x < cam.size.width; ++x) px.emplace_back(static_cast<float>(x), static_cast<float>(y));
    std::vector<cv::Point2f> ideal;
    cv::Matx<double, 1, 4> dist(cam.radial[0], cam.radial[1], 0.0, 0.0);
    // Passing canvas.K as the new camera matrix gives pixels on the canvas; without it the result
    // would be normalised coordinates, useless as a remap table.
    cv::undistortPoints(px, ideal, cam.K, dist, cv::noArray(), canvas.K);
    b->map_x.create(cam.size, CV_32F);
    b->map_y.create(cam.size, CV_32F);
    // i walks the points row by row, the order in which px was filled; both loops must keep that
    // order.
    for (int y = 0, i = 0; y < cam.size.height; ++y)
      for (int x = 0; x < cam.size.width; ++x, ++i) {
        b->map_x.at<float>(y, x) = ideal[i].x;
        b->map_y.at<float>(y, x) = ideal[i].y;
      }
  }
  return b;
}

// Appends the raw bytes of the double. Values are told apart bit by bit without rounding, and
// their fixed width makes separators unnecessary.
void put(std::string& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

// Scenes with the same board, light and camera share one rendered view; the most
// recently used few are kept for the whole process.
std::shared_ptr<const BoardView> shared_view(const BoardLayout& board, const Light& light, const SceneCamera& cam,
                                             int margin) {
  std::string key;
  for (double r : board.ring_radii_mm) put(key, r);
  for (double v : {board.wire_width_mm, board.wire_height_mm, board.surround_radius_mm, board.board_depth_mm,
                   board.number_radius_mm, board.number_height_mm, board.sisal_strength, board.wall_bgr[0],
                   board.wall_bgr[1], board.wall_bgr[2], board.real_grain ? 1.0 : 0.0, board.wire_brightness,
                   board.wire_bend_mm, board.wear, board.lettering ? 1.0 : 0.0, board.outer_wire ? 1.0 : 0.0,
                   board.catch_ring_radius_mm, double(static_cast<int>(board.wall)), double(board.posters),
                   board.writing ? 1.0 : 0.0, double(board.detail_seed)})
    put(key, v);
  put(key, light.kind == LightKind::ring ? 0.0 : 1.0);
  for (double v : {light.position_mm[0], light.position_mm[1], light.position_mm[2], light.size_mm,
                   light.ring_radius_mm, light.ambient, light.strength})
    put(key, v);
  put(key, cam.size.width);
  put(key, cam.size.height);
  for (int i = 0; i < 9; ++i) put(key, cam.K.val[i]);
  for (int i = 0; i < 9; ++i) put(key, cam.R.val[i]);
  for (int i = 0; i < 3; ++i) put(key, cam.t[i]);
  put(key, cam.radial[0]);
  put(key, cam.radial[1]);
  put(key, margin);
  static std::mutex mutex;
  // Ordered from most to least recently used; a hit moves to the front and the back is dropped
  // first.
  static std::list<std::pair<std::string, std::shared_ptr<const BoardView>>> recent;
  constexpr size_t kKept = 12;
  {
    std::lock_guard lock(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it)
      if (it->first == key) {
        // splice relinks the node without copying, so the iterator stays valid for the return
        // below.
        recent.splice(recent.begin(), recent, it);
        return it->second;
      }
  }
  // Rendered without the lock so that other threads can still look up views. Two threads missing
  // the same key may both render it; the results are equal and a lookup takes the one nearer the
  // front.
  auto view = make_view(board, light, cam, margin);
  std::lock_guard lock(mutex);
  recent.emplace_front(key, view);
  // Dropping an entry does not free a view still in use, since scenes hold their own shared_ptr to
  // it.
  if (recent.size() > kKept) recent.pop_back();
  return view;
}

}  // namespace

// A per-scene cache in front of the shared one. It keeps this scene's views alive even after the
// shared list has dropped them. The mutex is released while the view is looked up or rendered, so
// other frames are not held up.
std::shared_ptr<const BoardView> Scene::Impl::base(int camera, int frame) const {
  auto key = std::make_pair(camera, bump_count(setup.effects, camera, frame));
  {
    std::lock_guard lock(mutex);
    auto it = bases.find(key);
    if (it != bases.end()) return it->second;
  }
  auto view = shared_view(setup.board, setup.light, camera_no_jitter(frame, camera), margin);
  std::lock_guard lock(mutex);
  bases[key] = view;
  return view;
}

Scene::Scene(SceneSetup setup) : impl_(std::make_unique<Impl>()) {
  if (setup.cameras.empty()) throw std::invalid_argument("scene: no camera");
  if (setup.frame_count < 1) throw std::invalid_argument("scene: frame_count must be at least 1");
  // Written as a negation so that NaN is rejected too.
  if (!(setup.fps > 0.0)) throw std::invalid_argument("scene: fps must be positive");
  for (const SceneCamera& c : setup.cameras) {
    if (c.size.width < 16 || c.size.height < 16) throw std::invalid_argument("scene: camera image too small");
    // The first test puts the bull in front of the lens, since R * 0 + t is its position in camera
    // coordinates; the second puts the camera on the room side of the wall.
    if (!((c.R * cv::Vec3d(0, 0, 0) + c.t)[2] > 0.0) || !(c.centre_mm()[2] < 0.0))
      throw std::invalid_argument("scene: camera must be in front of the board");
  }
  // The parameter is moved from here on, so the code below reads impl_->setup.
  impl_->setup = std::move(setup);
  // The ideal canvas reaches as far beyond the image as the distortion pulls its border in.
  int margin = 0;
  for (const SceneCamera& c : impl_->setup.cameras) {
    if (c.radial[0] == 0.0 && c.radial[1] == 0.0) continue;
    margin = std::max(margin, 64);
    const int w = c.size.width, h = c.size.height;
    // Samples 65 points along each of the four image borders.
    for (int i = 0; i <= 64; ++i) {
      const double fx = (w - 1) * i / 64.0, fy = (h - 1) * i / 64.0;
      for (const cv::Point2d px : {cv::Point2d(fx, 0), cv::Point2d(fx, h - 1.0), cv::Point2d(0, fy), cv::Point2d(w - 1.0, fy)}) {
        const cv::Point2d q = c.undistort(px);
        // How far the undistorted point lies outside the image, negative when inside. An overshoot
        // of 90.3 px gives a margin of 91 + 8 = 99.
        const double out = std::max({-q.x, q.x - (w - 1), -q.y, q.y - (h - 1)});
        margin = std::max(margin, static_cast<int>(std::ceil(out)) + 8);
      }
    }
  }
  // One margin serves all cameras and stays 0 when none distorts. The cap bounds the canvas size
  // under strong distortion.
  impl_->margin = std::min(margin, 1024);
  impl_->plan();
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it; the
// same goes for the move assignment.
Scene::~Scene() = default;
Scene::Scene(Scene&&) noexcept = default;
Scene& Scene::operator=(Scene&&) noexcept = default;

const SceneSetup& Scene::setup() const { return impl_->setup; }
int Scene::frame_count() const { return impl_->setup.frame_count; }
int Scene::camera_count() const { return static_cast<int>(impl_->setup.cameras.size()); }

double Scene::Impl::exposure_gain(int frame, int camera) const {
  if (!setup.effects.auto_exposure) return 1.0;
  double g = 1.0;
  for (size_t h = 0; h < hands.size(); ++h) {
    const auto& keys = hands[h].keys;
    if (keys.empty()) continue;
    // Seeded by takeout and camera but not by frame, so each frame finds the same step, length and
    // delay, whatever the render order.
    cv::RNG rng(mix_seed(setup.seed, 0xAE, static_cast<std::int64_t>(h), camera));
    const double step = rng.uniform(0.05, 0.15) * (rng.uniform(0, 2) ? 1.0 : -1.0);
    const int frames = rng.uniform(3, 11), delay = rng.uniform(1, 3);
    // With frames = 5 and delay = 2 the ramp is 0 for the first two frames, 0.2 at since = 2 and 1
    // from since = 6.
    auto ramp = [&](int since) { return std::clamp((since - delay + 1) / static_cast<double>(frames), 0.0, 1.0); };
    const int enter = keys.front().frame, leave = keys.back().frame;
    double on = 0.0;
    if (frame >= enter) on = ramp(frame - enter);
    // Taking the minimum keeps the gain from jumping to the full step when the hand leaves before
    // the rise is finished.
    if (frame > leave) on = std::min(on, 1.0 - ramp(frame - leave));
    g *= 1.0 + step * on;
  }
  return g;
}

// Adds up the swings of the darts that landed in the last few frames. Seeding by dart and camera
// gives one dart the same swing in each frame it lasts.
cv::Point2d Scene::Impl::shake(int frame, int camera) const {
  const double amp = setup.effects.impact_shake_px;
  if (amp <= 0.0) return {0.0, 0.0};
  cv::Point2d s(0.0, 0.0);
  for (size_t i = 0; i < setup.darts.size(); ++i) {
    const int k = frame - setup.darts[i].land_frame;
    if (k < 0 || k > 6) continue;
    cv::RNG rng(mix_seed(setup.seed, 0x5A4E, static_cast<std::int64_t>(i), camera));
    const double a = rng.uniform(0.25, 1.0) * amp, dir = rng.uniform(0.0, 2 * CV_PI), phase = rng.uniform(0.0, CV_PI);
    // Gives 3 to 6 frames. With 5, the envelope at k = 2 is exp(-1.2), about 0.30 of the
    // amplitude.
    const int frames = rng.uniform(3, 7);
    if (k >= frames) continue;
    // A damped swing: strongest on the impact frame, gone after frames.
    const double v = a * std::exp(-3.0 * k / frames) * std::cos(phase + 2.4 * k);
    s += cv::Point2d(std::cos(dir), std::sin(dir)) * v;
  }
  return s;
}

// Jitter and shake move the principal point, which shifts the whole image without changing the
// perspective. The homographies and pixel queries go through here, so they include both.
SceneCamera Scene::camera(int frame, int camera) const {
  SceneCamera c = impl_->camera_no_jitter(frame, camera);
  cv::Point2d j = frame_jitter(impl_->setup.effects, impl_->setup.seed, frame, camera) + impl_->shake(frame, camera);
  c.K(0, 2) += j.x;
  c.K(1, 2) += j.y;
  return c;
}

cv::Matx33d Scene::homography(int frame, int camera) const { return this->camera(frame, camera).homography(); }

cv::Point2d Scene::board_pixel(int frame, int camera, cv::Point2d board_mm, double height_mm) const {
  return this->camera(frame, camera).project(cv::Vec3d(board_mm.x, board_mm.y, -height_mm));
}

// On a plane of constant z the third column of R folds into the translation, which leaves a plain
// 3x3 homography. With the default wires z is -(1.0 - 0.6) = -0.4 mm.
cv::Matx33d Scene::wire_homography(int frame, int camera) const {
  const SceneCamera c = this->camera(frame, camera);
  const double z = -(impl_->setup.board.wire_height_mm - 0.5 * impl_->setup.board.wire_width_mm);
  cv::Matx33d rt(c.R(0, 0), c.R(0, 1), c.R(0, 2) * z + c.t[0], c.R(1, 0), c.R(1, 1), c.R(1, 2) * z + c.t[1], c.R(2, 0),
                 c.R(2, 1), c.R(2, 2) * z + c.t[2]);
  cv::Matx33d h = c.K * rt;
  return h * (1.0 / h(2, 2));
}

cv::Mat Scene::render(int frame, int camera) const {
  if (camera < 0 || camera >= camera_count()) throw std::out_of_range("scene: no such camera");
  const SceneSetup& s = impl_->setup;
  auto base = impl_->base(camera, frame);
  // One float canvas per thread, reused from frame to frame.
  thread_local cv::Mat canvas_store;
  // The cached view is shared between threads and frames, so the objects are drawn on a copy. The
  // copy reuses this thread's buffer when the size matches.
  base->board.copyTo(canvas_store);
  cv::Mat img = canvas_store;
  auto layers = impl_->faces(frame);
  SceneCamera cam = impl_->camera_no_jitter(frame, camera);
  // Must match the canvas the board was rendered on, margin included, or darts would sit off their
  // place.
  SceneCamera canvas = canvas_camera(cam, impl_->margin);
  if (!layers.empty()) draw_objects(img, canvas, s.light, layers);
  if (!base->map_x.empty()) {
    thread_local cv::Mat distorted_store;
    // Runs after drawing, so board, darts and hand are bent by the same map. Replicating the
    // border fills pixels whose source lies beyond the canvas.
    cv::remap(img, distorted_store, base->map_x, base->map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    img = distorted_store;
  }
  cv::Mat vig, noise, soft;
  {
    // Held while a missing map is built, so each is built once per camera. The Mat copies share
    // their pixels, which keeps the locked part short once the maps exist.
    std::lock_guard lock(impl_->mutex);
    if (s.effects.vignetting > 0.0) {
      auto& v = impl_->vignettes[camera];
      if (v.empty()) v = vignette_map(cam.size, s.effects.vignetting);
      vig = v;
    }
    if (s.effects.soft_focus > 0.0) {
      auto& m = impl_->softs[camera];
      if (m.empty()) m = soft_focus_map(cam.size, s.effects.soft_focus);
      soft = m;
    }
    if (s.effects.noise_sigma > 0.0) {
      auto& n = impl_->noises[camera];
      if (n.empty()) n = noise_field(cam.size, s.seed, camera);
      noise = n;
    }
  }
  return finish_frame(img, s.effects, s.seed, frame, camera, s.fps, vig, noise, soft,
                      impl_->exposure_gain(frame, camera), impl_->shake(frame, camera));
}

std::vector<int> Scene::darts_on_board(int frame) const {
  std::vector<int> out;
  for (size_t i = 0; i < impl_->setup.darts.size(); ++i)
    if (impl_->stuck(static_cast<int>(i), frame)) out.push_back(static_cast<int>(i));
  return out;
}

cv::Point2d Scene::image_tip(int frame, int camera, int dart) const {
  auto ps = impl_->poses(dart, frame);
  // Takes the middle sample of a blurred dart. A dart not in view gets its stuck pose, so the
  // pixel is defined before landing and after removal too.
  DartPose p = ps.empty() ? stuck_pose(impl_->setup.darts.at(dart)) : ps[ps.size() / 2];
  return this->camera(frame, camera).project(p.tip);
}

cv::Point2d Scene::image_axis_point(int frame, int camera, int dart, double mm) const {
  auto ps = impl_->poses(dart, frame);
  DartPose p = ps.empty() ? stuck_pose(impl_->setup.darts.at(dart)) : ps[ps.size() / 2];
  return this->camera(frame, camera).project(p.tip + p.axis * mm);
}

double Scene::dart_length_mm(int dart) const {
  const DartStyle& s = impl_->setup.darts.at(dart).style;
  // The flight starts 20 mm before the end of the shaft.
  return s.point_length_mm + s.barrel_length_mm + s.shaft_length_mm - 20.0 + s.flight_length_mm;
}

bool Scene::tip_visible(int frame, int camera, int dart) const {
  auto layers = impl_->faces(frame);
  if (layers.empty()) return true;
  SceneCamera cam = impl_->camera_no_jitter(frame, camera);
  auto ps = impl_->poses(dart, frame);
  DartPose p = ps.empty() ? stuck_pose(impl_->setup.darts.at(dart)) : ps[ps.size() / 2];
  // Slightly above the face, so that the dart's own point is what is seen there.
  cv::Vec3d probe = p.tip + p.axis * 0.5;
  SceneCamera ideal = cam;
  // Whether something covers the tip depends on the line of sight, not on the lens, so the test
  // runs in the ideal pinhole image.
  ideal.radial = {0.0, 0.0};
  int id = object_at(ideal, layers[0], ideal.project(probe));
  // A negative id counts as uncovered; a dart's own faces do not hide its tip.
  return id < 0 || id == dart;
}

Truth Scene::truth() const {
  Truth t;
  const SceneSetup& s = impl_->setup;
  for (size_t i = 0; i < s.darts.size(); ++i) {
    const Dart& d = s.darts[i];
    DartTruth dt;
    dt.dart = static_cast<int>(i);
    dt.tip_mm = d.tip_mm;
    dt.field = score_on_board(d.tip_mm, s.board);
    dt.land_frame = d.land_frame;
    const DartTrack& tr = impl_->tracks[i];
    // A dart gets a bounce or a pull, never both. A bounce at or before the grab wins: bounce 50
    // with grab 50 is a bounce, while bounce 50 with grab 40 is a pull at frame 41, the first
    // frame stuck() denies.
    if (d.bounce_frame >= 0 && (tr.grab < 0 || d.bounce_frame <= tr.grab)) dt.bounce_frame = d.bounce_frame;
    else if (tr.grab >= 0) dt.pull_frame = tr.grab + 1;
    t.darts.push_back(dt);
    t.events.push_back({dt.land_frame, EventKind::land, dt.dart});
    if (dt.bounce_frame >= 0) t.events.push_back({dt.bounce_frame, EventKind::bounce_out, dt.dart});
    if (dt.pull_frame >= 0) t.events.push_back({dt.pull_frame, EventKind::pull, dt.dart});
  }
  // Stable, so events of one frame keep the order they were added in: a dart that lands and
  // bounces in the same frame lists its landing first.
  std::stable_sort(t.events.begin(), t.events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
  return t;
}

}  // namespace arwk::scene
