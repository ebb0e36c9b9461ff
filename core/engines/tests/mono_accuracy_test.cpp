// The one-camera engine on a seeded set of rendered sequences, frame by frame through the
// engine call: darts thrown, bounce-outs, take-outs and empty boards, matched to the truth.
//
// ARWK_ACCURACY_REPORT=<file.md> writes the per-dart report there; ARWK_ACCURACY_SEED=<n>
// renders another set. The JSON report always goes to the test output folder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "calibration/radial_lens.h"
#include "mono_accuracy.h"

namespace arwk {
namespace {

// Darts with the true field reported once, as a fraction of all darts that stuck: what the
// engine holds on this set (44 of 66), less one dart. Most wrong fields end on the barrel of
// a change split where the barrel crosses a bed of its colour, or on a shadow remnant.
constexpr double kRightFloor = 0.65;
// The set re-timed as a player throws: 8 empty frames, 20 frames (0.67 s) between darts, 10
// quiet frames after a take-out. The set's own 4 frames between darts are faster than any
// player, and a dart is judged only once it has stood still for 0.15 s.
constexpr int kLeadFrames = 8, kDartGapFrames = 20, kQuietAfterHandFrames = 10;

// ARWK_ACCURACY_ONLY=<name>[,<name>...] keeps only those sequences (a look at one case).
std::vector<scene::SceneSetup> paced_set(const scene::SetOptions& options) {
  const char* only = std::getenv("ARWK_ACCURACY_ONLY");
  const std::string keep = only != nullptr ? "," + std::string(only) + "," : "";
  std::vector<scene::SceneSetup> set;
  for (scene::SceneSetup& s : scene::make_sequence_set(options))
    if (keep.empty() || keep.find("," + s.name + ",") != std::string::npos)
      set.push_back(accuracy::paced(std::move(s), kLeadFrames, kDartGapFrames, kQuietAfterHandFrames));
  return set;
}

// One test: the set is rendered and run once, and every rule is checked on that run.
TEST(MonoAccuracy, SequenceSetThroughTheEngineCall) {
  scene::SetOptions options;
  // The first fixture's scenes; ARWK_SCENE_MIX=real runs the set of the real mix.
  options.mix = scene::Mix::classic;
  if (const char* seed = std::getenv("ARWK_ACCURACY_SEED")) options.seed = std::strtoull(seed, nullptr, 10);
  const accuracy::Run run = accuracy::run_set(paced_set(options));
  const std::filesystem::path dir = ARWK_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "mono_accuracy.json") << run.to_json().dump(1) << "\n";
  if (const char* path = std::getenv("ARWK_ACCURACY_REPORT")) std::ofstream(path) << run.markdown();
  std::cout << run.summary().dump(1) << "\n";

  // The set itself.
  EXPECT_GE(run.counted(), 60);
  EXPECT_GE(run.darts.size() - run.counted(), 3u);
  EXPECT_GE(run.empty_throws.size(), 3u);
  for (const auto& [reply, count] : run.statuses) EXPECT_NE(reply.rfind("ERROR", 0), 0u) << reply << " x" << count;

  // No throw on an empty board.
  for (const auto& [name, throws] : run.empty_throws) EXPECT_EQ(throws, 0) << name;
  // Each dart that stuck is reported at most once.
  for (const accuracy::DartResult& d : run.darts) {
    if (!d.bounce) {
      EXPECT_LE(d.reports, 1) << d.sequence << " dart " << d.dart;
    }
  }
  // Fed frame by frame, a dart that falls off at once is seen in the frame where it still
  // hangs at the board, and a hand or a falling dart can make a throw no dart explains:
  // counted and shown, not asserted.
  int bounce_throws = 0;
  for (const accuracy::DartResult& d : run.darts) bounce_throws += d.bounce ? d.reports : 0;
  RecordProperty("bounce_throws", bounce_throws);
  RecordProperty("extra_throws", static_cast<int>(run.extras.size()));
  for (const accuracy::ExtraThrow& e : run.extras)
    std::cout << "extra throw: " << e.sequence << " frame " << e.frame << " " << e.label << "\n";
  // A take-out of darts the engine holds is reported.
  for (const accuracy::TakeoutResult& t : run.takeouts) {
    if (t.engine_darts > 0) {
      EXPECT_TRUE(t.reported) << t.sequence << " hand at frame " << t.start_frame;
    }
  }

  // The true field, once, for the darts that stuck.
  const double right = run.right_fraction();
  RecordProperty("darts", run.counted());
  RecordProperty("true_field_percent", std::to_string(100.0 * right));
  std::cout << "true field: " << run.right() << " of " << run.counted() << " darts (" << 100.0 * right << " %)\n";
  // The floor is that of the default set; other seeds give other figures.
  if (options.seed == scene::SetOptions{}.seed && scene::set_mix(options) == scene::Mix::classic) {
    EXPECT_GE(right, kRightFloor);
  }
}

}  // namespace
}  // namespace arwk

namespace arwk {
namespace {

// Players on the true board arm with the camera's lens term: through it every drawn board
// point maps back to its place, where the best single homography is off by a fair part of a mm.
TEST(MonoAccuracy, TheTrueLensTakesTheDrawnBoardBackToItsPlace) {
  scene::SetOptions options;
  options.mix = scene::Mix::real;
  options.throw_sequences = 3;
  options.bounce_sequences = 0;
  options.empty_sequences = 0;
  for (const scene::SceneSetup& s : scene::make_sequence_set(options)) {
    const scene::Scene scene(s);
    const scene::SceneCamera cam = scene.camera(0, 0);
    const nlohmann::json lens = accuracy::true_lens(cam);
    ASSERT_TRUE(lens.is_object()) << s.name;
    const Matrix3 h = from_matx(cam.homography());
    const RadialLens radial = RadialLens::for_image(cam.size, lens["k1"].get<double>());
    const cv::Matx33d fitted_inverse = accuracy::fitted_board(scene, 0, 0.0).inv();
    double worst_lens = 0.0, worst_fitted = 0.0;
    for (double r = 10.0; r <= 170.0; r += 20.0)
      for (int k = 0; k < 36; ++k) {
        const cv::Point2d b = scene::board_point(r, 10.0 * k), px = cam.project(b);
        const Point2d back = board_point_through_lens(h, radial, {px.x, px.y});
        worst_lens = std::max(worst_lens, std::hypot(back.first - b.x, back.second - b.y));
        const cv::Vec3d q = fitted_inverse * cv::Vec3d(px.x, px.y, 1.0);
        worst_fitted = std::max(worst_fitted, std::hypot(q[0] / q[2] - b.x, q[1] / q[2] - b.y));
      }
    std::printf("[true lens] %s: worst %.3f mm through the lens term, %.3f mm through the fitted face\n",
                s.name.c_str(), worst_lens, worst_fitted);
    EXPECT_LT(worst_lens, 0.05) << s.name;
    EXPECT_GT(worst_fitted, 3.0 * worst_lens) << s.name;
  }
}

// The true-field share through the session step on the default set, true board 44 and own
// board 42 of 66, less one dart.
constexpr double kSessionRightFloor = 0.62;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

// The same paced set through the session's detect step (motion gate, registration, the
// session's arm options), armed with the true board and with the engine's own calibration;
// each frame is rendered once for both. ARWK_ACCURACY_THROWS=30, _BOUNCES=6, _EMPTY=4 give
// the 40 sequences and 180 stuck darts of the full measurement (all three paths).
TEST(MonoAccuracy, PacedSetThroughTheSession) {
  scene::SetOptions options;
  if (const char* seed = std::getenv("ARWK_ACCURACY_SEED")) options.seed = std::strtoull(seed, nullptr, 10);
  // The first fixture's scenes; ARWK_SCENE_MIX=real runs the set of the real mix.
  options.mix = scene::Mix::classic;
  options.throw_sequences = env_int("ARWK_ACCURACY_THROWS", options.throw_sequences);
  options.bounce_sequences = env_int("ARWK_ACCURACY_BOUNCES", options.bounce_sequences);
  options.empty_sequences = env_int("ARWK_ACCURACY_EMPTY", options.empty_sequences);
  const bool full = std::getenv("ARWK_ACCURACY_THROWS") != nullptr;
  const std::vector<scene::SceneSetup> set = paced_set(options);
  std::vector<accuracy::Player> players{{accuracy::Feed::session_step, accuracy::Board::truth},
                                        {accuracy::Feed::session_step, accuracy::Board::own}};
  if (full) players.insert(players.begin(), {accuracy::Feed::engine_call, accuracy::Board::truth});
  const std::vector<accuracy::Run> runs = accuracy::run_set(set, players);
  const std::filesystem::path dir = ARWK_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  for (size_t p = 0; p < players.size(); ++p) {
    const accuracy::Run& run = runs[p];
    std::string name = players[p].name();
    std::replace(name.begin(), name.end(), '/', '_');
    std::ofstream(dir / ("mono_session_" + name + ".json")) << run.to_json().dump(1) << "\n";
    if (const char* path = std::getenv("ARWK_ACCURACY_REPORT")) {
      std::ofstream(std::string(path) + "." + name + ".md") << run.markdown();
      std::ofstream(std::string(path) + "." + name + ".json") << run.to_json().dump(1) << "\n";
    }
    std::cout << players[p].name() << ": " << run.summary().dump() << "\n";
    SCOPED_TRACE(players[p].name());

    if (std::getenv("ARWK_ACCURACY_ONLY") == nullptr) {
      EXPECT_GE(run.counted(), 6 * options.throw_sequences);
    }
    for (const auto& [reply, count] : run.statuses) EXPECT_NE(reply.rfind("ERROR", 0), 0u) << reply << " x" << count;
    for (const auto& [name_, throws] : run.empty_throws) EXPECT_EQ(throws, 0) << name_;
    for (const accuracy::DartResult& d : run.darts) {
      if (!d.bounce) {
        EXPECT_LE(d.reports, 1) << d.sequence << " dart " << d.dart;
      }
    }
    for (const accuracy::TakeoutResult& t : run.takeouts) {
      if (t.engine_darts > 0) {
        EXPECT_TRUE(t.reported) << t.sequence << " hand at frame " << t.start_frame;
      }
    }
    RecordProperty(name + "_true_field_percent", std::to_string(100.0 * run.right_fraction()));
    if (options.seed == scene::SetOptions{}.seed && !full && scene::set_mix(options) == scene::Mix::classic) {
      EXPECT_GE(run.right_fraction(), kSessionRightFloor);
    }
    std::cout << players[p].name() << " true field: " << run.right() << " of " << run.counted() << " ("
              << 100.0 * run.right_fraction() << " %), extras " << run.extras.size() << "\n";
  }
}

}  // namespace
}  // namespace arwk
