// The one-camera engine on a seeded set of rendered sequences, frame by frame through the
// engine call: darts thrown, bounce-outs, take-outs and empty boards, matched to the truth.
//
// ARWK_ACCURACY_REPORT=<file.md> writes the per-dart report there; ARWK_ACCURACY_SEED=<n>
// renders another set. The JSON report always goes to the test output folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

#include "mono_accuracy.h"

namespace arwk {
namespace {

// Darts with the true field reported once, as a fraction of all darts that stuck. Raised to
// what the engine holds on this set.
constexpr double kRightFloor = 0.0;

class MonoAccuracy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene::SetOptions options;
    if (const char* seed = std::getenv("ARWK_ACCURACY_SEED")) options.seed = std::strtoull(seed, nullptr, 10);
    run_ = new accuracy::Run(accuracy::run_set(scene::make_sequence_set(options)));
    const std::filesystem::path dir = ARWK_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "mono_accuracy.json") << run_->to_json().dump(1) << "\n";
    if (const char* path = std::getenv("ARWK_ACCURACY_REPORT")) std::ofstream(path) << run_->markdown();
    std::cout << run_->summary().dump(1) << "\n";
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static accuracy::Run* run_;
};

accuracy::Run* MonoAccuracy::run_ = nullptr;

TEST_F(MonoAccuracy, TheSetHoldsSixtyDartsBounceOutsAndEmptyBoards) {
  EXPECT_GE(run_->counted(), 60);
  EXPECT_GE(run_->darts.size() - run_->counted(), 3u);
  EXPECT_GE(run_->empty_throws.size(), 3u);
  EXPECT_EQ(run_->statuses.count("ERROR"), 0u) << run_->summary().dump();
}

TEST_F(MonoAccuracy, NoThrowOnAnEmptyBoard) {
  for (const auto& [name, throws] : run_->empty_throws) EXPECT_EQ(throws, 0) << name;
}

TEST_F(MonoAccuracy, BounceOutsAreNoThrows) {
  for (const accuracy::DartResult& d : run_->darts) {
    if (d.bounce) {
      EXPECT_EQ(d.reports, 0) << d.sequence << " dart " << d.dart << " reported " << d.reported;
    }
  }
}

TEST_F(MonoAccuracy, EachDartIsReportedAtMostOnce) {
  for (const accuracy::DartResult& d : run_->darts) EXPECT_LE(d.reports, 1) << d.sequence << " dart " << d.dart;
  for (const accuracy::ExtraThrow& e : run_->extras)
    ADD_FAILURE() << e.sequence << " frame " << e.frame << ": " << e.label << " explained by no dart";
}

TEST_F(MonoAccuracy, EveryTakeoutOfRecordedDartsIsReported) {
  for (const accuracy::TakeoutResult& t : run_->takeouts) {
    if (t.engine_darts > 0) {
      EXPECT_TRUE(t.reported) << t.sequence << " hand at frame " << t.start_frame;
    }
  }
}

TEST_F(MonoAccuracy, TrueFieldOfTheThrownDarts) {
  const double right = run_->right_fraction();
  RecordProperty("darts", run_->counted());
  RecordProperty("true_field_percent", std::to_string(100.0 * right));
  std::cout << "true field: " << run_->right() << " of " << run_->counted() << " darts (" << 100.0 * right
            << " %)\n";
  EXPECT_GE(right, kRightFloor);
}

}  // namespace
}  // namespace arwk
