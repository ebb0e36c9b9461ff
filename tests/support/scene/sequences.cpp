#include <cmath>
#include <stdexcept>

#include "scene/detail.h"

namespace arwk::scene {

namespace {

constexpr int kSettleFrames = 12;

struct Builder {
  SceneSetup setup;
  cv::RNG rng;
  explicit Builder(const SequenceOptions& o, const std::string& name, int cameras)
      : rng(detail::mix_seed(o.seed, 0x5E0, cameras, static_cast<std::int64_t>(std::hash<std::string>{}(name)))) {
    setup.name = name;
    setup.seed = o.seed;
    if (cameras <= 1) {
      setup.cameras.push_back(webcam(o.size, 640.0, 32.0, 180.0, 62.0));
    } else {
      setup.cameras = rim_rig(cameras, o.size, 330.0, 70.0, 0.0, 80.0);
    }
    if (o.effects) setup.effects = Effects::webcam();
    if (o.mix == Mix::real) {
      // The same poses and darts on a real board, through real lenses and effects.
      setup.board = real_board(o.seed);
      for (size_t c = 0; c < setup.cameras.size(); ++c)
        setup.cameras[c].radial = {real_k1(detail::mix_seed(o.seed, 0xC1, static_cast<std::int64_t>(c), 0)), 0.0};
      if (o.effects) setup.effects = real_effects(o.seed);
    }
  }
  // A dart at p that lands at frame, with a random style and a natural tilt.
  int dart(cv::Point2d p, int frame) {
    Dart d;
    d.tip_mm = p;
    d.land_frame = frame;
    d.tilt_deg = rng.uniform(4.0, 22.0);
    d.tilt_toward_deg = rng.uniform(-50.0, 50.0);
    d.spin_deg = rng.uniform(0.0, 90.0);
    d.style = random_dart_style(rng.next());
    setup.darts.push_back(d);
    return static_cast<int>(setup.darts.size()) - 1;
  }
  // A point in a random field of the board, away from the wires.
  cv::Point2d anywhere() {
    for (;;) {
      cv::Point2d p = board_point(rng.uniform(20.0, 165.0), rng.uniform(0.0, 360.0));
      if (wire_distance_mm(p, setup.board.ring_radii_mm) > 2.5) return p;
    }
  }
  int takeout(int frame) {
    Takeout t;
    t.start_frame = frame;
    setup.takeouts.push_back(t);
    int n = 0;
    for (const Dart& d : setup.darts)
      if (d.land_frame <= frame && d.bounce_frame < 0) ++n;
    return frame + t.approach_frames + (n - 1) * std::max(2, t.approach_frames / 2) + n * t.pull_frames +
           t.leave_frames;
  }
};

}  // namespace

std::vector<std::string> sequence_names() {
  return {"empty", "darts", "bounce", "near_wire", "miss", "hidden", "bump", "light", "demo"};
}

SceneSetup make_sequence(const std::string& name, const SequenceOptions& o) {
  if (o.cameras < 1 || o.cameras > 3) throw std::invalid_argument("sequence: 1 to 3 cameras");
  // A dart hidden behind another needs a second view to be seen at all.
  int cameras = name == "hidden" ? std::max(o.cameras, 3) : o.cameras;
  Builder b(o, name, cameras);
  SceneSetup& s = b.setup;
  if (name == "empty") {
    s.frame_count = 30;
  } else if (name == "darts") {
    b.dart({0.0, -102.0}, 15);  // treble 20
    b.dart(b.anywhere(), 35);
    b.dart(b.anywhere(), 55);
    s.frame_count = b.takeout(80) + kSettleFrames;
  } else if (name == "bounce") {
    b.dart(b.anywhere(), 15);
    int d = b.dart(b.anywhere(), 35);
    s.darts[d].bounce_frame = 40;
    s.frame_count = 70;
  } else if (name == "near_wire") {
    // 0.5 mm beside the radial wire between 20 and 1, in the outer single.
    cv::Point2d on = board_point(130.0, 9.0);
    cv::Point2d n = board_point(1.0, 99.0);
    b.dart(on + 0.5 * n, 10);
    s.frame_count = 30;
  } else if (name == "miss") {
    b.dart(board_point(205.0, 250.0), 10);
    s.frame_count = 30;
  } else if (name == "hidden") {
    int a = b.dart({15.0, -55.0}, 10);
    Dart& first = s.darts[a];
    first.tilt_deg = 6.0;
    first.tilt_toward_deg = 0.0;
    // The second dart's tip lies where camera 0 looks through the first dart's barrel.
    detail::DartPose p = detail::stuck_pose(first);
    cv::Vec3d through = p.tip + p.axis * (first.style.point_length_mm + 8.0);
    cv::Vec3d eye = s.cameras[0].centre_mm();
    cv::Vec3d dir = through - eye;
    cv::Vec3d hit = eye + dir * (-eye[2] / dir[2]);
    int second = b.dart({hit[0], hit[1]}, 30);
    s.darts[second].tilt_toward_deg = 0.0;
    s.darts[second].tilt_deg = 8.0;
    s.frame_count = 45;
  } else if (name == "bump") {
    b.dart(b.anywhere(), 10);
    s.effects.bumps.push_back({25, 0, {5.0, 3.0}, 0.3});
    b.dart(b.anywhere(), 35);
    s.frame_count = 50;
  } else if (name == "light") {
    b.dart(b.anywhere(), 10);
    s.effects.light_steps.push_back({25, 0.72});
    b.dart(b.anywhere(), 35);
    s.frame_count = 50;
  } else if (name == "demo") {
    b.dart({0.0, -102.0}, 45);
    b.dart(b.anywhere(), 85);
    b.dart(b.anywhere(), 125);
    int end = b.takeout(165);
    b.dart(board_point(150.0, 288.0), end + 40);
    b.dart(b.anywhere(), end + 80);
    b.dart(b.anywhere(), end + 120);
    s.frame_count = b.takeout(end + 160) + 30;
    // Written as MJPG anyway; a second JPEG pass would only cost time.
    s.effects.jpeg_quality = 0;
  } else {
    throw std::invalid_argument("sequence: unknown name '" + name + "'");
  }
  return s;
}

}  // namespace arwk::scene
