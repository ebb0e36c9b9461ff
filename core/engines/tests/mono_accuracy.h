#pragma once

// Accuracy runs of the one-camera engine: rendered sequences fed frame by frame through
// arwk_call, replies matched to the scene's truth.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "scene/scene.h"

namespace arwk::accuracy {

// A dart is near a wire when its tip lies within this distance of one (mm).
inline constexpr double kNearWireMm = 2.0;

struct DartResult {
  std::string sequence;
  int dart = 0;
  bool bounce = false;  // fell off at once: must not be a throw
  int land_frame = 0;
  cv::Point2d tip_mm;
  std::string true_label;
  double wire_mm = 0.0;
  int reports = 0;           // throws attributed to this dart
  int report_frame = -1;     // frame of the first one
  std::string reported;      // its field label; empty when never reported
  cv::Point2d reported_mm;
  double error_mm = -1.0;    // distance of the reported point from the true tip
  std::string method;        // the entry's "method"
  std::string nominal;       // the geometry's field when the bed colour at the tip changed it
  std::string where;          // where on the image of the dart the reported point lies
  std::string voted;          // field of the first resolved eye vote after landing
  double voted_error_mm = -1.0;
  std::string replies;       // replies from landing to the next event, when not reported right
  // Where the dart stands, for a look at the error's parts: the tip's pixel, the image direction
  // from it up the dart, that direction on the board (through the face), the reported point's
  // pixel, pixels per mm at the tip, the view's angle to the board normal there, the light and
  // the dart's tilt.
  cv::Point2d tip_px, axis_px, axis_board, reported_px;
  cv::Point2d tip_through_face_mm;  // the tip's pixel through the homography true-board players arm with
  double px_per_mm = 0.0;
  double view_deg = 0.0;
  std::string light;
  double tilt_deg = 0.0;
  nlohmann::json refine;

  bool near_wire() const { return wire_mm <= kNearWireMm; }
  bool right() const { return reports == 1 && reported == true_label; }
};

struct TakeoutResult {
  std::string sequence;
  int start_frame = 0;
  int engine_darts = 0;  // darts the engine held just before the hand came
  bool reported = false;
  std::string how;       // status (and reason) of the reply that reported it
};

struct ExtraThrow {
  std::string sequence;
  int frame = 0;
  std::string label;
  cv::Point2d point_mm;
  int nearest_dart = -1;
  double nearest_mm = -1.0;
};

struct Run {
  std::string name;  // the player's
  std::vector<DartResult> darts;
  std::vector<TakeoutResult> takeouts;
  std::vector<ExtraThrow> extras;             // throws no unreported dart explains
  std::map<std::string, int> empty_throws;    // throws on the empty sequences, per sequence
  std::map<std::string, int> statuses;        // "STATUS" or "STATUS/REASON", over all frames
  int frames = 0;
  int calibrations_refused = 0;  // own board refused: armed with the truth instead
  double calibration_px = 0.0;   // largest error of an own board on the 170-mm circle
  std::vector<double> new_dart_ms;  // processing time of every reply that was not "unchanged"
  double render_s = 0.0;  // waited for frames
  double engine_s = 0.0;

  // Darts that must be thrown once (not bounce-outs).
  int counted() const;
  int right() const;
  double right_fraction() const;
  nlohmann::json summary() const;
  nlohmann::json to_json() const;
  std::string markdown() const;
};

// How the frames reach the engine: every frame through arwk_call, or through the session's
// detect step (motion gate, registration, the session's arm options).
enum class Feed { engine_call, session_step };
// The homography the engine is armed with: the scene's truth, or the engine's own
// calibration of the arm frame ("calibrate" with up_deg; the truth when it is refused).
enum class Board { truth, own };

struct Player {
  Feed feed = Feed::engine_call;
  Board board = Board::truth;
  std::string name() const;
};

// Feeds every frame of the sequence to a fresh engine per player (armed on frame 0) and adds
// what each found to its run; every frame is rendered once for all players.
void run_sequence(const scene::SceneSetup& setup, const std::vector<Player>& players, std::vector<Run>& runs);
void run_sequence(const scene::SceneSetup& setup, Run& run);
Run run_set(const std::vector<scene::SceneSetup>& set);
std::vector<Run> run_set(const std::vector<scene::SceneSetup>& set, const std::vector<Player>& players);

// The homography (mm to px) of the plane height_mm in front of the board face, fitted to
// where the frame draws its points: with lens distortion the best one homography can do
// (the ideal pinhole's is off by several pixels at the rim).
cv::Matx33d fitted_board(const scene::Scene& scene, int frame, double height_mm);

// The camera's radial distortion as the engine's "lens" term takes it: k1 on the engine's
// focal length, over the ideal pinhole's board. Null for a camera without distortion.
nlohmann::json true_lens(const scene::SceneCamera& cam);

// The setup re-timed for a player in front of the camera: lead empty frames, darts at least
// dart_gap frames apart, quiet frames after every take-out. Bounce-outs keep their stuck time.
scene::SceneSetup paced(scene::SceneSetup s, int lead, int dart_gap, int quiet_after_hand);

// Darts `first` to `last` of the set's sequence `name` alone on its empty board, 20 frames
// apart and judged `tail` frames after the last; no take-out, light step or bump. Empty when
// the set has no such sequence or darts.
scene::SceneSetup darts_alone(const scene::SetOptions& options, const std::string& name, size_t first, size_t last,
                              int tail);

// The setup through each player: for each whose last dart is not reported once on its true
// field (or whose run holds another number of darts), a line saying what it reported.
// Empty when every player has it right.
std::vector<std::string> last_dart_off_field(const scene::SceneSetup& setup, const std::vector<Player>& players);

}  // namespace arwk::accuracy
