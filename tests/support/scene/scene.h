#pragma once

// Synthetic camera frames of a dartboard with known truth, for image tests and demo sources.
//
// Board frame: millimetres, origin at the centre of the bull, x to the right, y down (the 20
// at the top), z into the wall. The board face is the plane z = 0; everything in front of
// it (darts, hand, cameras) has z < 0.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace arwk::scene {

// ---------------------------------------------------------------- board model

// Bull, outer bull, treble inner, treble outer, double inner, double outer (mm).
using RingRadiiMm = std::array<double, 6>;
inline constexpr RingRadiiMm kStandardRingsMm{7.0, 17.0, 97.0, 107.0, 160.0, 170.0};
inline constexpr std::array<int, 20> kSectorOrder{20, 1, 18, 4,  13, 6,  10, 15, 2,  17,
                                                  3,  19, 7, 16, 8,  11, 14, 9,  12, 5};
inline constexpr double kBoardRadiusMm = 170.0;
inline constexpr double kMissRadiusMm = 240.0;

// A scored board field: label "BULL", "25", "MISS", or "S"/"D"/"T" and the sector number.
struct Field {
  std::string label = "MISS";
  int score = 0;
  int number = 0;      // sector number, 25 for both bulls, 0 for a miss
  int multiplier = 0;  // 1, 2 or 3; 0 for a miss
};

// Field of a board point. Each ring boundary belongs to the outer ring, except the outer
// edge of the double, which belongs to the double.
Field score_point(cv::Point2d p_mm, const RingRadiiMm& radii = kStandardRingsMm);

// atan2(x, −y) in degrees in [0, 360): clockwise from the 20.
double board_angle_deg(cv::Point2d p_mm);
// The board point at a radius and a board angle.
cv::Point2d board_point(double radius_mm, double angle_deg);
// Distance from a board point to the nearest wire (ring edges; radial wires at 9 + 18k
// degrees between the outer bull and the double's outer edge).
double wire_distance_mm(cv::Point2d p_mm, const RingRadiiMm& radii = kStandardRingsMm);

enum class WallKind { plain, brick, wood, plaster };

struct BoardLayout {
  RingRadiiMm ring_radii_mm = kStandardRingsMm;
  double wire_width_mm = 1.2;
  double wire_height_mm = 1.0;      // top of the wires above the board face
  double surround_radius_mm = 226.0;  // outer edge of the black number ring
  double board_depth_mm = 38.0;     // board face in front of the wall
  double number_radius_mm = 197.0;  // centre line of the numbers
  double number_height_mm = 20.0;
  double sisal_strength = 0.5;      // fibre grain, averaged over each pixel; 0 gives flat beds
  cv::Vec3d wall_bgr{0.60, 0.66, 0.70};
  // Detail of a real board; each is off at its default.
  bool real_grain = false;          // fibre tufts and streaks of a real bristle board
  double wire_brightness = 1.0;     // polish of the wires
  double wire_bend_mm = 0.0;        // radial wires up to this far off straight
  double wear = 0.0;                // 0..1: darker worn patches and small holes in the beds
  bool lettering = false;           // printed lettering and logos in the number ring, wire numbers
  bool outer_wire = false;          // a white wire ring around the numbers
  double catch_ring_radius_mm = 0.0;  // dark surround ring against the wall; 0: none
  WallKind wall = WallKind::plain;  // brick, wood and plaster take wall_bgr as their base tint
  int posters = 0;                  // posters and sheets on the wall
  bool writing = false;             // scribbles on the wall
  std::uint64_t detail_seed = 1;    // bends, wear, lettering and wall
};

// The lateral offset (mm, toward increasing board angle) of radial wire k (at board angle
// 9 + 18k degrees) at a radius; zero for a board without bent wires.
double wire_bend_at(const BoardLayout& board, int k, double radius_mm);
// Field of a board point as the board's own wires divide it (bent radial wires included).
Field score_on_board(cv::Point2d p_mm, const BoardLayout& board);

// ---------------------------------------------------------------- cameras

// Pinhole camera: x_cam = R · x_board + t (mm), pixel = K · x_cam / z_cam, with optional
// radial distortion k1, k2 on normalised coordinates (OpenCV's model).
struct SceneCamera {
  std::string label = "CAM_1";
  cv::Size size{1280, 720};
  cv::Matx33d K = cv::Matx33d::eye();
  cv::Vec2d radial{0.0, 0.0};
  cv::Matx33d R = cv::Matx33d::eye();
  cv::Vec3d t{0.0, 0.0, 0.0};

  // Board mm (z = 0) to pixels of the ideal pinhole; exact when radial is zero.
  cv::Matx33d homography() const;
  // Pixel of a 3-D point in the board frame, distortion included.
  cv::Point2d project(const cv::Vec3d& board_mm) const;
  cv::Point2d project(cv::Point2d board_mm) const;
  cv::Vec3d centre_mm() const;
  double distance_mm() const;    // from the bull centre
  double off_normal_deg() const;  // angle between the board normal and the line to the bull

  static SceneCamera look_at(cv::Size size, double hfov_deg, const cv::Vec3d& eye_mm,
                            const cv::Vec3d& target_mm, const cv::Vec3d& up);
  // The pinhole (square pixels, principal point at the image centre) whose board homography
  // is h, the focal length taken from h itself; fallback_hfov_deg where h does not tell it.
  static SceneCamera from_homography(const cv::Matx33d& h, cv::Size size, double fallback_hfov_deg = 65.0);

  // Pixel of the ideal pinhole for a pixel of this camera's (distorted) image.
  cv::Point2d undistort(cv::Point2d px) const;
};

// The same camera turned about its optical axis by deg (clockwise in the image).
SceneCamera rolled(const SceneCamera& cam, double deg);

// A single webcam at distance_mm from the bull, off_normal_deg from the board normal,
// displaced toward the board angle side_deg (180 below the board, 90 right, 270 left),
// looking at the bull with the board's top up.
SceneCamera webcam(cv::Size size = {1280, 720}, double distance_mm = 700.0,
                  double off_normal_deg = 35.0, double side_deg = 180.0, double hfov_deg = 60.0);

// count cameras close to the rim, side_deg = first_side_deg + k·360/count, each looking
// at the bull with the board normal up in its image. Labels CAM_1, CAM_2, CAM_3.
std::vector<SceneCamera> rim_rig(int count, cv::Size size = {1280, 720},
                                double distance_mm = 330.0, double off_normal_deg = 70.0,
                                double first_side_deg = 0.0, double hfov_deg = 78.0);

// ---------------------------------------------------------------- light

enum class LightKind {
  ring,      // a ring of lamps around the board: even light, almost no shadows
  ceiling,   // one lamp above and in front: a brightness gradient and longer, soft shadows
  daylight,  // a window to one side (position_mm its centre, size_mm its width): soft, one-sided
};

struct Light {
  LightKind kind = LightKind::ring;
  cv::Vec3d position_mm{0.0, -1600.0, -1100.0};  // the ceiling lamp
  double size_mm = 300.0;                         // ceiling lamp size (shadow softness)
  double ring_radius_mm = 270.0;
  double ambient = 0.35;
  double strength = 1.0;
  // Each lamp of a ring light casts its own faint shadow (else one soft frontal shadow).
  bool shadow_per_lamp = false;
};

// ---------------------------------------------------------------- darts and hand

struct DartStyle {
  cv::Vec3d flight_bgr{0.1, 0.1, 0.8};
  cv::Vec3d flight_accent_bgr{0.9, 0.9, 0.9};
  cv::Vec3d shaft_bgr{0.15, 0.15, 0.15};
  cv::Vec3d barrel_bgr{0.55, 0.55, 0.57};
  double point_length_mm = 24.0;  // exposed part in front of the board
  double barrel_length_mm = 46.0;
  double barrel_radius_mm = 3.3;
  double shaft_length_mm = 34.0;
  double flight_length_mm = 35.0;
  double flight_span_mm = 17.0;  // one wing, from the axis
  cv::Vec3d point_bgr{0.62, 0.62, 0.64};  // the steel point
  bool slim_flight = false;  // narrow, long wings instead of the standard shape
  double flight_opacity = 1.0;  // below 1: a clear flight
};
DartStyle random_dart_style(std::uint64_t seed);
// One of the real mix's dart designs (dark, silver with clear slim flights, coloured), its
// point of real steel grey: design = seed % 3.
DartStyle real_dart_style(std::uint64_t seed);

struct Dart {
  cv::Point2d tip_mm{0.0, 0.0};  // where the point enters the board face
  double tilt_deg = 10.0;         // axis from the board normal
  double tilt_toward_deg = 0.0;   // board angle toward which the rear leans (0: up)
  double spin_deg = 0.0;          // flight orientation about the axis
  DartStyle style;
  int land_frame = 0;     // first frame it sticks in the board
  int bounce_frame = -1;  // first frame it falls out again by itself (-1: never)
};

// A hand enters, pulls the listed darts one after another and leaves.
struct Takeout {
  int start_frame = 0;
  std::vector<int> darts;  // dart indices; empty: every dart on the board at start_frame
  int approach_frames = 10;
  int pull_frames = 6;
  int leave_frames = 10;
  double from_deg = 180.0;  // board angle the arm comes from (180: from below)
};

// ---------------------------------------------------------------- photometric effects

struct LightStep {
  int frame = 0;
  double factor = 1.0;  // brightness from this frame on, relative to the start
};

struct CameraBump {
  int frame = 0;
  int camera = 0;
  cv::Point2d shift_px{4.0, 2.0};  // permanent image shift from this frame on
  double roll_deg = 0.3;
};

// Every effect is off at its default; all random parts are seeded from the scene seed.
struct Effects {
  double exposure_drift = 0.0;  // relative amplitude of a slow gain drift
  double flicker = 0.0;         // relative amplitude of frame-to-frame flicker
  std::vector<LightStep> light_steps;
  double noise_sigma = 0.0;  // sensor noise, grey levels at mid grey
  double defocus_sigma_px = 0.0;
  bool motion_blur = false;  // show each dart blurred in flight the frame before it lands
  int jpeg_quality = 0;      // 1..100: JPEG round trip; 0: none
  double vignetting = 0.0;   // relative darkening in the corners
  double soft_focus = 0.0;   // 0..1: a soft glow over bright parts and focus falling off to the corners
  cv::Vec3d white_balance{1.0, 1.0, 1.0};  // BGR gains
  double jitter_px = 0.0;                  // sub-pixel camera shake per frame (max)
  std::vector<CameraBump> bumps;
  // Auto exposure: while a hand or arm is in view the gain steps by 5–15 % over 3–10
  // frames, and back when it has left.
  bool auto_exposure = false;
  // Board and a board-mounted camera shaken by each dart's impact: up to this many pixels,
  // dying away over 3–6 frames.
  double impact_shake_px = 0.0;
  bool landing_blur = false;  // the dart's rear still quivering in the frame it lands

  static Effects none();
  static Effects webcam();  // mild noise, defocus, vignetting, tint and JPEG
};

// ---------------------------------------------------------------- scene and truth

struct SceneSetup {
  std::string name = "scene";
  BoardLayout board;
  std::vector<SceneCamera> cameras;
  Light light;
  std::vector<Dart> darts;
  std::vector<Takeout> takeouts;
  Effects effects;
  std::uint64_t seed = 1;
  int frame_count = 1;
  double fps = 30.0;
};

enum class EventKind { land, bounce_out, pull };
const char* event_name(EventKind kind);  // "land", "bounce_out", "pull"

struct Event {
  int frame = 0;
  EventKind kind = EventKind::land;
  int dart = 0;
};

struct DartTruth {
  int dart = 0;
  cv::Point2d tip_mm;
  Field field;           // from the scene's ring radii
  int land_frame = 0;
  int bounce_frame = -1;  // first frame no longer stuck after a bounce-out, or -1
  int pull_frame = -1;    // first frame pulled off the board by the hand, or -1
};

struct Truth {
  std::vector<DartTruth> darts;
  std::vector<Event> events;  // in frame order
};

class Scene {
 public:
  explicit Scene(SceneSetup setup);
  ~Scene();
  Scene(Scene&&) noexcept;
  Scene& operator=(Scene&&) noexcept;

  const SceneSetup& setup() const;
  int frame_count() const;
  int camera_count() const;

  // Frame of one camera: 8-bit BGR of the camera's size. Same setup and seed, same pixels.
  // Thread-safe.
  cv::Mat render(int frame, int camera) const;

  // The camera of that frame, camera bumps and jitter included.
  SceneCamera camera(int frame, int camera) const;
  // True board-to-image homography of that frame (mm to px): the board face seen by the
  // ideal pinhole. With lens distortion it is the truth of the undistorted image.
  cv::Matx33d homography(int frame, int camera) const;
  // The same for the plane through the wires' axes, which stand proud of the face.
  cv::Matx33d wire_homography(int frame, int camera) const;
  // Pixel of a board point (height_mm in front of the face) in the frame as rendered,
  // lens distortion included.
  cv::Point2d board_pixel(int frame, int camera, cv::Point2d board_mm, double height_mm = 0.0) const;

  Truth truth() const;
  // Darts stuck in the board at that frame.
  std::vector<int> darts_on_board(int frame) const;
  // Pixel of a dart's tip in that frame's camera (distortion included).
  cv::Point2d image_tip(int frame, int camera, int dart) const;
  // Pixel of the point mm along a dart's axis from its tip toward the flight (0: the tip).
  cv::Point2d image_axis_point(int frame, int camera, int dart, double mm) const;
  // Length of a dart from the tip to the end of its flight (mm).
  double dart_length_mm(int dart) const;
  // False when another dart or the hand covers the tip in that camera.
  bool tip_visible(int frame, int camera, int dart) const;

  nlohmann::json truth_json() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- mixes

// What a scene shows besides its darts. classic: the clean board of the first fixture
// (smooth grain, plain wall, no lens distortion); real: what a webcam at a real board
// shows (real grain, bent and proud wires, wear, lettering, surround ring, walls, lens
// distortion, roll, soft focus), drawn at random from the seed.
enum class Mix { classic, real };
const char* mix_name(Mix mix);                 // "classic", "real"
Mix mix_from_name(const std::string& name);    // throws std::invalid_argument

// A board as real boards are: grain, bent and proud wires, wear, lettering, an outer wire,
// often a surround ring, and a brick, wood or plaster wall.
BoardLayout real_board(std::uint64_t seed);
// Webcam effects of the real mix: noise, JPEG, soft focus, drift and flicker.
Effects real_effects(std::uint64_t seed);
// Lens distortion k1 of a webcam of the real mix, −0.2..−0.05.
double real_k1(std::uint64_t seed);
// A webcam of the real mix: 20–60° off the board's axis from any side, the double ring
// spanning 35–100 % of the frame height, rolled by up to 4°, with lens distortion.
SceneCamera real_webcam(cv::Size size, std::uint64_t seed);
// Vertical span of the double ring in the image, as a share of the image height.
double double_ring_span(const SceneCamera& cam);

// ---------------------------------------------------------------- sequences and files

struct SequenceOptions {
  int cameras = 1;  // 1: a webcam in front; 2 or 3: a rim rig
  cv::Size size{1280, 720};
  std::uint64_t seed = 1;
  bool effects = true;  // webcam effects; false renders clean frames
  Mix mix = Mix::classic;
};

// Names: "empty", "darts", "bounce", "near_wire", "miss", "hidden", "bump", "light", "demo".
std::vector<std::string> sequence_names();
// Throws std::invalid_argument for an unknown name.
SceneSetup make_sequence(const std::string& name, const SequenceOptions& options = {});

// ---------------------------------------------------------------- sequence sets

// A seeded set of sequences for accuracy runs, of one webcam or a rig of three cameras.
// Every sequence has its own camera pose, light (ring or ceiling), dart tilts up to 25
// degrees, noise and JPEG quality. Throw sequences: rounds of three darts landing one after
// another, each round ended by the hand pulling them. Bounce sequences: one round whose
// second or third dart hits and falls off at once. Empty sequences: the bare board with
// flicker and drift. The real mix (the default) adds its board, walls, lens and camera
// poses (real_board, real_effects, real_webcam); Mix::classic gives the first fixture's set.
// The environment variable ARWK_SCENE_MIX=classic|real, when set, overrides mix.
struct SetOptions {
  cv::Size size{1280, 720};
  std::uint64_t seed = 1;
  int throw_sequences = 10;
  int rounds_per_sequence = 2;
  int bounce_sequences = 3;
  int empty_sequences = 3;
  bool effects = true;
  int cameras = 1;  // 1 or 3
  Mix mix = Mix::real;
};
// The mix a set of these options is made of (ARWK_SCENE_MIX applied).
Mix set_mix(const SetOptions& options);

// Names "throws_NN", "bounce_NN", "empty_NN", in that order. Darts of one round land at
// least 15 mm apart with their tips in view of the camera when they land.
std::vector<SceneSetup> make_sequence_set(const SetOptions& options = {});

// Frames side by side, columns to a row, each scaled to tile_width.
cv::Mat contact_sheet(const std::vector<cv::Mat>& frames, int columns, int tile_width);

enum class OutputFormat { jpg, avi };
// Writes every camera of the scene into dir: one camera as dir/frame_NNNNNN.jpg or
// dir/<name>.avi, more cameras in subfolders cam1, cam2, cam3; and dir/truth.json.
// Throws std::runtime_error when a file cannot be written.
void write_sequence(const Scene& scene, const std::string& dir, OutputFormat format);

}  // namespace arwk::scene
