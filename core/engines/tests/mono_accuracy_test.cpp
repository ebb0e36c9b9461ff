// The one-camera engine on a seeded set of rendered sequences, frame by frame through the
// engine call: darts thrown, bounce-outs, take-outs and empty boards, matched to the truth.
//
// ARWK_ACCURACY_REPORT=<file.md> writes the per-dart report there; ARWK_ACCURACY_SEED=<n>
// renders another set. The JSON report always goes to the test output folder.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "mono_accuracy.h"

namespace arwk {
namespace {

// Darts with the true field reported once, as a fraction of all darts that stuck: what the
// engine holds on this set (24 of 66), less one dart. Most wrong fields end on the steel
// point above the tip, on the lower end of a split change or at the end of a shadow.
constexpr double kRightFloor = 0.35;

// One test: the set is rendered and run once, and every rule is checked on that run.
TEST(MonoAccuracy, SequenceSetThroughTheEngineCall) {
  scene::SetOptions options;
  // The first fixture's scenes; ARWK_SCENE_MIX=real runs the set of the real mix.
  options.mix = scene::Mix::classic;
  if (const char* seed = std::getenv("ARWK_ACCURACY_SEED")) options.seed = std::strtoull(seed, nullptr, 10);
  const accuracy::Run run = accuracy::run_set(scene::make_sequence_set(options));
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

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

// The larger set, paced as a player throws, each frame rendered once and fed to three
// engines: every frame through the engine call, and the session's detect step armed with the
// true board and with the engine's own calibration.
TEST(MonoAccuracy, PacedSetThroughTheEngineCallAndTheSession) {
  scene::SetOptions options;
  if (const char* seed = std::getenv("ARWK_ACCURACY_SEED")) options.seed = std::strtoull(seed, nullptr, 10);
  options.throw_sequences = env_int("ARWK_ACCURACY_THROWS", 30);
  options.bounce_sequences = env_int("ARWK_ACCURACY_BOUNCES", 6);
  options.empty_sequences = env_int("ARWK_ACCURACY_EMPTY", 4);
  std::vector<scene::SceneSetup> set;
  for (scene::SceneSetup& s : scene::make_sequence_set(options)) set.push_back(accuracy::paced(std::move(s), 8, 20, 10));
  const std::vector<accuracy::Player> players{{accuracy::Feed::engine_call, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::own}};
  const std::vector<accuracy::Run> runs = accuracy::run_set(set, players);
  const std::filesystem::path dir = ARWK_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  for (size_t p = 0; p < players.size(); ++p) {
    const accuracy::Run& run = runs[p];
    std::string name = players[p].name();
    std::replace(name.begin(), name.end(), '/', '_');
    std::ofstream(dir / ("mono_paced_" + name + ".json")) << run.to_json().dump(1) << "\n";
    if (const char* path = std::getenv("ARWK_ACCURACY_REPORT"))
      std::ofstream(std::string(path) + "." + name + ".md") << run.markdown();
    std::cout << players[p].name() << ": " << run.summary().dump() << "\n";
    SCOPED_TRACE(players[p].name());

    EXPECT_GE(run.counted(), options.throw_sequences == 30 ? 150 : 0);
    for (const auto& [reply, count] : run.statuses) EXPECT_NE(reply.rfind("ERROR", 0), 0u) << reply << " x" << count;
    for (const auto& [name_, throws] : run.empty_throws) EXPECT_EQ(throws, 0) << name_;
    for (const accuracy::DartResult& d : run.darts)
      if (!d.bounce) EXPECT_LE(d.reports, 1) << d.sequence << " dart " << d.dart;
    for (const accuracy::TakeoutResult& t : run.takeouts)
      if (t.engine_darts > 0) EXPECT_TRUE(t.reported) << t.sequence << " hand at frame " << t.start_frame;
    RecordProperty(name + "_true_field_percent", std::to_string(100.0 * run.right_fraction()));
    std::cout << players[p].name() << " true field: " << run.right() << " of " << run.counted() << " ("
              << 100.0 * run.right_fraction() << " %), extras " << run.extras.size() << "\n";
  }
}

}  // namespace
}  // namespace arwk
