#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "scene/detail.h"

namespace arwk::scene {

namespace {

constexpr int kLead = 3;       // empty frames before the first dart of a round
constexpr int kDartGap = 4;    // frames between two darts
constexpr int kSettle = 4;     // quiet frames after the hand has left
constexpr double kMinApartMm = 15.0;

constexpr double kTouchingMm = 5.0;  // real mix: darts of a round may touch

struct SetBuilder {
  SceneSetup setup;
  cv::RNG rng;
  bool real = false;

  SetBuilder(const SetOptions& o, const char* kind, int index) : rng(detail::mix_seed(o.seed, 0x5E7, index, kind[0])) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%02d", kind, index);
    setup.name = name;
    setup.seed = detail::mix_seed(o.seed, 0x5E8, index, kind[0]);
    real = set_mix(o) == Mix::real;
    if (o.cameras >= 2) {
      setup.cameras = rim_rig(o.cameras, o.size, rng.uniform(310.0, 350.0), rng.uniform(62.0, 74.0), rng.uniform(0.0, 120.0), 80.0);
      if (real)
        for (size_t c = 0; c < setup.cameras.size(); ++c) {
          SceneCamera& cam = setup.cameras[c];
          cam = rolled(cam, rng.uniform(-4.0, 4.0));
          cam.radial = {real_k1(detail::mix_seed(setup.seed, 0xC0, static_cast<std::int64_t>(c), 0)), 0.0};
        }
    } else if (real) {
      setup.cameras = {real_webcam(o.size, detail::mix_seed(setup.seed, 0xCA, 0, 0))};
    } else {
      setup.cameras = {webcam(o.size, rng.uniform(600.0, 720.0), rng.uniform(20.0, 40.0), rng.uniform(160.0, 200.0), 62.0)};
    }
    if (index % 2 == 1) {
      setup.light.kind = LightKind::ceiling;
      setup.light.position_mm = {rng.uniform(-500.0, 500.0), rng.uniform(-1900.0, -1300.0), rng.uniform(-1400.0, -900.0)};
      setup.light.size_mm = rng.uniform(200.0, 450.0);
    }
    setup.light.ambient = rng.uniform(0.28, 0.42);
    if (real) {
      if (index % 4 == 3) {
        // Daylight from a window to one side.
        setup.light.kind = LightKind::daylight;
        setup.light.position_mm = {(rng.uniform(0, 2) ? 1.0 : -1.0) * rng.uniform(1400.0, 2200.0), rng.uniform(-800.0, 0.0),
                                   rng.uniform(-1600.0, -900.0)};
        setup.light.size_mm = rng.uniform(700.0, 1200.0);
      }
      setup.light.shadow_per_lamp = setup.light.kind == LightKind::ring;
    }
    if (real) setup.board = real_board(detail::mix_seed(setup.seed, 0xB0, 0, 0));
    if (o.effects) {
      Effects& fx = setup.effects;
      fx = Effects::webcam();
      fx.noise_sigma = rng.uniform(1.5, 3.5);
      fx.jpeg_quality = rng.uniform(70, 93);
      fx.flicker = rng.uniform(0.002, 0.008);
      fx.exposure_drift = rng.uniform(0.0, 0.02);
      fx.defocus_sigma_px = rng.uniform(0.4, 0.8);
      if (real) {
        const Effects re = real_effects(detail::mix_seed(setup.seed, 0xEF, 0, 0));
        fx.soft_focus = re.soft_focus;
        fx.auto_exposure = re.auto_exposure;
        fx.impact_shake_px = re.impact_shake_px;
        fx.motion_blur = re.motion_blur;
        fx.landing_blur = re.landing_blur;
        if (setup.light.kind == LightKind::daylight) fx.white_balance = {1.06, 1.0, 0.93};
      }
    }
  }

  // Tip lies where the board's own wires and the nominal geometry give the same field.
  bool field_clear(cv::Point2d tip) const {
    if (setup.board.wire_bend_mm <= 0.0) return true;
    const Field a = score_point(tip, setup.board.ring_radii_mm);
    for (double dx : {-0.4, 0.0, 0.4})
      for (double dy : {-0.4, 0.0, 0.4})
        if (score_on_board(tip + cv::Point2d(dx, dy), setup.board).label != score_on_board(tip, setup.board).label &&
            score_point(tip + cv::Point2d(dx, dy), setup.board.ring_radii_mm).label == a.label)
          return false;
    return score_on_board(tip, setup.board).label == a.label;
  }

  // Tip lies in view when the dart lands (no other dart or the hand in front of it).
  bool tip_seen(int dart) const {
    SceneSetup probe = setup;
    probe.frame_count = setup.darts[dart].land_frame + 1;
    const Scene scene(std::move(probe));
    // One webcam must see it; a rig at least two of its cameras.
    int seen = 0;
    for (int c = 0; c < scene.camera_count(); ++c) seen += scene.tip_visible(setup.darts[dart].land_frame, c, dart);
    return seen >= std::min(2, scene.camera_count());
  }

  // A dart somewhere on the board (area-uniform), apart from the round's other darts.
  int dart(int frame, const std::vector<int>& round) {
    for (int attempt = 0;; ++attempt) {
      Dart d;
      d.tip_mm = board_point(168.0 * std::sqrt(rng.uniform(0.0005, 1.0)), rng.uniform(0.0, 360.0));
      d.land_frame = frame;
      d.tilt_deg = rng.uniform(3.0, 25.0);
      d.tilt_toward_deg = rng.uniform(-60.0, 60.0);
      d.spin_deg = rng.uniform(0.0, 90.0);
      d.style = random_dart_style(rng.next());
      double min_apart = kMinApartMm;
      if (real) {
        d.style = real_dart_style(rng.next());
        // Half of them sag, the rear below the point; some land against an earlier dart.
        if (rng.uniform(0, 2) == 1) d.tilt_toward_deg = 180.0 + rng.uniform(-45.0, 45.0);
        if (!round.empty() && rng.uniform(0, 10) < 3) {
          const Dart& near = setup.darts[round[rng.uniform(0, static_cast<int>(round.size()))]];
          d.tip_mm = near.tip_mm + cv::Point2d(board_point(rng.uniform(kTouchingMm, 12.0), rng.uniform(0.0, 360.0)));
          if (std::hypot(d.tip_mm.x, d.tip_mm.y) > 168.0) continue;
          min_apart = kTouchingMm;
        }
      }
      bool apart = field_clear(d.tip_mm);
      for (int other : round) apart &= cv::norm(setup.darts[other].tip_mm - d.tip_mm) >= min_apart;
      if (!apart && attempt < 200) continue;
      setup.darts.push_back(d);
      const int index = static_cast<int>(setup.darts.size()) - 1;
      if (attempt < 200 && !tip_seen(index)) {
        setup.darts.pop_back();
        continue;
      }
      return index;
    }
  }

  // Three darts from frame on, the second or third falling off at once when bounce is
  // set; the hand pulls the rest. Returns the first frame after the round.
  int round(int frame, int bounce = -1) {
    std::vector<int> darts;
    int f = frame + kLead;
    for (int k = 0; k < 3; ++k, f += kDartGap) {
      darts.push_back(dart(f, darts));
      if (k == bounce) setup.darts[darts.back()].bounce_frame = f;
    }
    Takeout t;
    t.start_frame = f;
    t.approach_frames = 5;
    t.pull_frames = 3;
    t.leave_frames = 5;
    const int n = bounce >= 0 ? 2 : 3;
    auto visit = [&](const Takeout& v, int count) {
      return v.approach_frames + (count - 1) * std::max(2, v.approach_frames / 2) + count * v.pull_frames + v.leave_frames;
    };
    if (!real) {
      setup.takeouts.push_back(t);
      return f + visit(t, n) + kSettle;
    }
    // The arm comes from below or a side, across the darts still in the board; a third of
    // the rounds are pulled in two visits.
    static const double kFrom[] = {180.0, 150.0, 210.0, 100.0, 260.0};
    std::vector<int> stuck;
    for (int k = 0; k < 3; ++k)
      if (k != bounce) stuck.push_back(darts[k]);
    const int first = rng.uniform(0, 3) == 0 ? rng.uniform(1, static_cast<int>(stuck.size())) : static_cast<int>(stuck.size());
    t.from_deg = kFrom[rng.uniform(0, 5)];
    t.darts.assign(stuck.begin(), stuck.begin() + first);
    setup.takeouts.push_back(t);
    f += visit(t, first);
    if (first < static_cast<int>(stuck.size())) {
      Takeout second = t;
      second.start_frame = f + 2;
      second.from_deg = kFrom[rng.uniform(0, 5)];
      second.darts.assign(stuck.begin() + first, stuck.end());
      setup.takeouts.push_back(second);
      f = second.start_frame + visit(second, static_cast<int>(second.darts.size()));
    }
    return f + kSettle;
  }
};

}  // namespace

Mix set_mix(const SetOptions& o) {
  if (const char* env = std::getenv("ARWK_SCENE_MIX"); env && *env) return mix_from_name(env);
  return o.mix;
}

std::vector<SceneSetup> make_sequence_set(const SetOptions& o) {
  if (o.cameras != 1 && o.cameras != 3) throw std::invalid_argument("sequence set: 1 or 3 cameras");
  if (o.throw_sequences < 0 || o.bounce_sequences < 0 || o.empty_sequences < 0 || o.rounds_per_sequence < 1)
    throw std::invalid_argument("sequence set: negative count");
  std::vector<SceneSetup> out;
  for (int i = 0; i < o.throw_sequences; ++i) {
    SetBuilder b(o, "throws", i);
    int f = 0;
    for (int r = 0; r < o.rounds_per_sequence; ++r) {
      // Real mix: a third of the sequences see the camera bumped once between rounds.
      if (r == 1 && b.real && b.rng.uniform(0, 3) == 0) {
        const double sx = (b.rng.uniform(0, 2) ? 1.0 : -1.0) * b.rng.uniform(2.0, 6.0);
        const double sy = b.rng.uniform(-4.0, 4.0);
        b.setup.effects.bumps.push_back({f + 1, b.rng.uniform(0, static_cast<int>(b.setup.cameras.size())), {sx, sy},
                                         b.rng.uniform(-0.3, 0.3)});
      }
      f = b.round(f);
    }
    b.setup.frame_count = f;
    out.push_back(std::move(b.setup));
  }
  for (int i = 0; i < o.bounce_sequences; ++i) {
    SetBuilder b(o, "bounce", i);
    b.setup.frame_count = b.round(0, 1 + i % 2);
    out.push_back(std::move(b.setup));
  }
  for (int i = 0; i < o.empty_sequences; ++i) {
    SetBuilder b(o, "empty", i);
    if (i % 3 == 2) b.setup.effects.light_steps.push_back({20, 0.9});
    b.setup.frame_count = 30;
    out.push_back(std::move(b.setup));
  }
  return out;
}

}  // namespace arwk::scene
