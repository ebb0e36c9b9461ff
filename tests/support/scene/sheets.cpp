/*
 * Renders contact sheets of the scene generator: one effect per sheet, as 16 frames in which that
 * effect is swept or varied. A static table pairs a name and a caption with a function that builds
 * a SceneSetup for index k, adjusts the fields under study and renders a frame. Setups start from
 * a plain webcam view, from the "darts" sequence on a real board, or from a generated sequence
 * set. Nothing is rendered until a sheet is requested by name, and a few entries keep their scenes
 * in static storage so that later frames reuse them.
 */
#include "scene/sheets.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "scene/scene.h"

namespace arwk::scene {

namespace {

// Sweeps divide by kFrames - 1.0 so that k = 15 reaches the end value. The captions, k / 4 and k %
// 4 groupings below assume 16 and need changing with it.
constexpr int kFrames = 16;

// A clean classic scene of one webcam, the board in front.
SceneSetup base(cv::Size size, double distance_mm = 700.0, double off_deg = 32.0) {
  SceneSetup s;
  s.name = "sheet";
  s.cameras = {webcam(size, distance_mm, off_deg, 180.0, 62.0)};
  s.effects = Effects::webcam();
  return s;
}

// The darts sequence on a board of the real mix, webcam effects.
SceneSetup darts_scene(cv::Size size, int seed) {
  SceneSetup s = make_sequence("darts", {.cameras = 1, .size = size, .seed = static_cast<std::uint64_t>(seed), .effects = true});
  s.board = real_board(static_cast<std::uint64_t>(seed));
  // Must follow the assignment of the board, which would otherwise bring back whatever catch ring
  // real_board chose.
  s.board.catch_ring_radius_mm = 0.0;
  return s;
}

// Keeps the middle part of the image: 640x480 with share 0.5 gives 320x240 taken from (160, 120).
// The clone gives the result its own pixels, since a cv::Mat region shares the buffer of the full
// frame. The share must not exceed 1, or the rectangle leaves the image.
cv::Mat centre_crop(const cv::Mat& m, double share) {
  const int w = static_cast<int>(m.cols * share), h = static_cast<int>(m.rows * share);
  return m(cv::Rect((m.cols - w) / 2, (m.rows - h) / 2, w, h)).clone();
}

// The frame of a set's sequence with the most darts in the board.
cv::Mat busiest_frame(const SceneSetup& setup) {
  const Scene scene(setup);
  int best = 0;
  size_t most = 0;
  // The strict comparison keeps the earliest frame with the highest count, so a tie does not move
  // on to a later one, and a sequence without darts gives frame 0.
  for (int f = 0; f < scene.frame_count(); ++f)
    if (scene.darts_on_board(f).size() > most) most = scene.darts_on_board(f).size(), best = f;
  return scene.render(best, 0);
}

struct Entry {
  const char* name;
  const char* what;
  std::function<cv::Mat(cv::Size, int)> frame;  // frame k of 16
};

// The busiest frame of the k-th sequence of a one-camera set of one round per sequence.
cv::Mat busiest_of_set(Mix mix, cv::Size size, int k) {
  // One set per requested mix, kept between calls because building it places the darts of 16
  // sequences. A different image size rebuilds it. The key is the mix asked for, but
  // make_sequence_set lets a non-empty ARWK_SCENE_MIX override that choice.
  static std::map<int, std::vector<SceneSetup>> sets;
  std::vector<SceneSetup>& set = sets[static_cast<int>(mix)];
  if (set.empty() || set[0].cameras[0].size != size) {
    SetOptions o;
    o.size = size;
    o.mix = mix;
    o.throw_sequences = kFrames;
    o.bounce_sequences = 0;
    o.empty_sequences = 0;
    o.rounds_per_sequence = 1;
    set = make_sequence_set(o);
  }
  // at() throws std::out_of_range for a k beyond the 16 sequences built above.
  return busiest_frame(set.at(k));
}

// The list is built on the first call and then shared. Its order is the order of
// effect_sheet_names.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> list = {
      {"grain", "fibre flecks of a real board, close views (centre crops), seeds 1-16",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 420.0, 20.0 + 2.0 * k);
         s.board.real_grain = true;
         s.board.sisal_strength = 3.0;
         s.board.detail_seed = k + 1;
         return centre_crop(Scene(s).render(0, 0), 0.5);
       }},
      {"wires", "radial wires bent up to 1 mm and 2.7 mm proud, 25-55 deg off the axis (crops)",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 450.0, 25.0 + 2.0 * k);
         s.board.wire_height_mm = 2.7;
         s.board.wire_bend_mm = 1.0;
         s.board.wire_brightness = 1.3;
         s.board.detail_seed = k + 1;
         return centre_crop(Scene(s).render(0, 0), 0.5);
       }},
      {"wear", "worn patches and holes, wear 0.2-1.0",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 520.0);
         // Runs from 0.2 at k = 0 to 1.0 at k = 15; k = 6 gives 0.2 + 0.8 * 6 / 15 = 0.52.
         s.board.wear = 0.2 + 0.8 * k / (kFrames - 1.0);
         s.board.detail_seed = k + 1;
         return centre_crop(Scene(s).render(0, 0), 0.75);
       }},
      {"lettering", "wire numbers, printed lettering, logos and the white outer wire",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 650.0, 20.0 + 2.5 * k);
         s.board.lettering = true;
         s.board.outer_wire = true;
         s.board.detail_seed = k + 1;
         return Scene(s).render(0, 0);
       }},
      {"surround", "walls (plain, brick, wood, plaster), posters, scribbles, catch ring on even frames",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 900.0);
         s.board = real_board(k + 1);
         // Overrides the ring drawn by real_board: k = 2 gives 225 + 50 / 16 = 228.125 mm, and odd
         // frames get 0.
         s.board.catch_ring_radius_mm = k % 2 == 0 ? 225.0 + 25.0 * k / kFrames : 0.0;
         s.board.wall = static_cast<WallKind>(k % 4);
         s.board.posters = k % 3 + 1;
         s.board.writing = k % 2 == 1;
         return Scene(s).render(0, 0);
       }},
      {"size", "double ring spanning 35-100 % of the frame height, from any side",
       [](cv::Size size, int k) {
         SceneSetup s = base(size);
         // Draws cameras from successive seeds until one shows the double ring at about the wanted
         // share of the frame. For k = 3 the target is 0.35 + 0.65 * 3 / 15 = 0.48, so a span
         // between 0.42 and 0.54 is taken. Seed 401 is accepted whatever its span, which bounds
         // the search.
         for (std::uint64_t seed = 1;; ++seed) {
           SceneCamera cam = real_webcam(size, seed + 100 * k);
           const double want = 0.35 + 0.65 * k / (kFrames - 1.0);
           if (std::abs(double_ring_span(cam) - want) < 0.06 || seed > 400) {
             s.cameras = {cam};
             break;
           }
         }
         return Scene(s).render(0, 0);
       }},
      {"distortion", "barrel distortion k1 -0.05 .. -0.2 (board near the corner on odd frames)",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 560.0, 30.0);
         s.board.wall = WallKind::brick;
         if (k % 2 == 1)
           s.cameras[0] = SceneCamera::look_at(size, 62.0, s.cameras[0].centre_mm(), {-180.0, -110.0, 0.0}, {0, -1, 0});
         // Set after the odd-frame branch, since look_at replaces the whole camera and would
         // discard the coefficient.
         s.cameras[0].radial = {-0.05 - 0.15 * k / (kFrames - 1.0), 0.0};
         return Scene(s).render(0, 0);
       }},
      {"roll", "camera roll -4 .. +4 deg",
       [](cv::Size size, int k) {
         SceneSetup s = base(size);
         s.board.wall = WallKind::wood;
         s.cameras[0] = rolled(s.cameras[0], -4.0 + 8.0 * k / (kFrames - 1.0));
         return Scene(s).render(0, 0);
       }},
      {"soft_focus", "soft focus 0.1 .. 1.0 (the real mix draws 0.1-0.4)",
       [](cv::Size size, int k) {
         SceneSetup s = base(size);
         s.board = real_board(k + 1);
         s.effects.soft_focus = 0.1 + 0.9 * k / (kFrames - 1.0);
         return Scene(s).render(0, 0);
       }},
      {"light", "ring (shadow per lamp), ceiling and daylight from left or right, darts in",
       [](cv::Size size, int k) {
         SceneSetup s = darts_scene(size, k);
         const int kind = k % 3;
         s.light.kind = kind == 0 ? LightKind::ring : kind == 1 ? LightKind::ceiling : LightKind::daylight;
         s.light.shadow_per_lamp = kind == 0;
         if (kind == 2) {
           s.light.position_mm = {(k % 2 ? 1.0 : -1.0) * 1800.0, -400.0, -1200.0};
           s.light.size_mm = 900.0;
         }
         // Frame 70 lies between the last landing at 55 and the takeout that starts at 80, so the
         // three darts are in the board.
         return Scene(s).render(70, 0);
       }},
      {"exposure", "auto exposure: frames 78-93 of the take-out, the gain stepping as the arm enters and leaves",
       [](cv::Size size, int k) {
         // The scene is the same for every k, only the frame number changes, so one Scene serves
         // the whole sheet until another size is asked for.
         static std::unique_ptr<Scene> scene;
         if (!scene || scene->setup().cameras[0].size != size) {
           SceneSetup s = darts_scene(size, 3);
           s.effects.auto_exposure = true;
           scene = std::make_unique<Scene>(s);
         }
         return scene->render(78 + k * 2, 0);
       }},
      {"shake", "impact shake 2 px: the frames from one before to 14 after a dart lands (difference to the still frame x4)",
       [](cv::Size size, int k) {
         static std::unique_ptr<Scene> scene;
         if (!scene || scene->setup().cameras[0].size != size) {
           SceneSetup s = darts_scene(size, 5);
           s.effects.impact_shake_px = 2.0;
           scene = std::make_unique<Scene>(s);
         }
         const int land = scene->setup().darts[1].land_frame;
         // The second dart lands at 35, so a covers frames 34 to 49 and b is frame 45. Odd k shows
         // their amplified difference; at k = 11 both are frame 45 and the difference is zero.
         cv::Mat a = scene->render(land - 1 + k, 0), b = scene->render(land + 10, 0), d;
         cv::absdiff(a, b, d);
         return k % 2 == 0 ? a : cv::Mat(d * 4.0);
       }},
      {"darts", "three designs (dark, silver with clear slim flights, coloured), sagging and touching",
       [](cv::Size size, int k) {
         SceneSetup s = base(size, 480.0, 25.0 + 2.0 * k);
         s.effects = Effects::webcam();
         for (int i = 0; i < 3; ++i) {
           Dart d;
           d.tip_mm = board_point(60.0 + 8.0 * i, 20.0 * k + 12.0 * i);
           d.tilt_deg = 5.0 + 1.3 * k;
           // The middle dart leans the opposite way, its rear below the point, so the sagging pose
           // sits between two upright ones.
           d.tilt_toward_deg = i == 1 ? 180.0 : 0.0;
           d.style = real_dart_style(static_cast<std::uint64_t>(3 * k + i));
           // Landing at frame 0 makes the darts present in the single frame rendered below.
           d.land_frame = 0;
           s.darts.push_back(d);
         }
         return Scene(s).render(0, 0);
       }},
      {"hands", "the arm from below, from the sides and in two visits, across the darts in the board",
       [](cv::Size size, int k) {
         SceneSetup s = darts_scene(size, 7);
         // Four directions of four frames each: k = 6 takes 100 degrees (k / 4 = 1) and frame 82 +
         // 3 * 2 = 88, within the takeout begun at 80.
         s.takeouts[0].from_deg = (k / 4 == 0) ? 180.0 : (k / 4 == 1) ? 100.0 : (k / 4 == 2) ? 260.0 : 150.0;
         return Scene(s).render(82 + 3 * (k % 4), 0);
       }},
      {"motion_blur", "a dart in flight (frame before landing) and landing (quivering), with and without blur",
       [](cv::Size size, int k) {
         SceneSetup s = darts_scene(size, 9);
         // Even and odd neighbours differ only in blur, because dart and frame depend on k / 2.
         s.effects.motion_blur = k % 2 == 0;
         s.effects.landing_blur = k % 2 == 0;
         const int dart = (k / 2) % 3;
         const int land = s.darts[dart].land_frame;
         // k 0 to 5 show the three darts one frame before landing, later k the landing frame. k =
         // 7 is the first dart at frame 15 without blur; k 12 to 15 return to the setups of 6 to
         // 9.
         return centre_crop(Scene(s).render(k / 2 < 3 ? land - 1 : land, 0), 0.7);
       }},
      {"real_mix", "the one-camera set of the real mix, the frame with most darts of 16 sequences",
       [](cv::Size size, int k) { return busiest_of_set(Mix::real, size, k); }},
      {"classic_mix", "the one-camera set of the classic mix, for comparison",
       [](cv::Size size, int k) { return busiest_of_set(Mix::classic, size, k); }},
  };
  return list;
}

}  // namespace

std::vector<std::string> effect_sheet_names() {
  std::vector<std::string> out;
  for (const Entry& e : entries()) out.push_back(e.name);
  return out;
}

// Looks the name up by exact match and renders the 16 frames in order of k. An unknown name throws
// before anything is rendered. Frame sizes can be smaller than size, as some entries crop.
EffectSheet effect_sheet(const std::string& name, cv::Size size) {
  for (const Entry& e : entries()) {
    if (name != e.name) continue;
    EffectSheet sheet{e.name, e.what, {}};
    for (int k = 0; k < kFrames; ++k) sheet.frames.push_back(e.frame(size, k));
    return sheet;
  }
  throw std::invalid_argument("sheet: unknown effect '" + name + "'");
}

}  // namespace arwk::scene
