// When the one-camera engine reports a dart: cases of the real mix where no line is drawn,
// on rendered 1280 × 720 scenes, through the session step.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tests/mono_accuracy.h"
#include "scene/scene.h"

namespace arwk {
namespace {

// Darts `first` to `last` of a real-mix sequence of the 40-sequence set alone on its empty
// board, 20 frames apart and judged up to 20 frames after the last; no take-out, light step
// or bump.
scene::SceneSetup real_mix_darts(const std::string& name, size_t first, size_t last) {
  scene::SetOptions options;
  options.mix = scene::Mix::real;
  options.throw_sequences = 30;
  return accuracy::darts_alone(options, name, first, last, 20);
}

// Darts whose eyes agree on the point at the tip but whose change gives no line (a point
// consensus): through the session, which asks for 12 mm of shaft, the dart's own changed
// pieces give the shaft, and the dart counts on its field.
TEST(MonoDecisionCases, APointConsensusWithoutALineTakesItsShaftFromTheChange) {
  const struct {
    const char* sequence;
    size_t first, last;
  } cases[] = {{"throws_27", 0, 0}, {"throws_25", 0, 1}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = real_mix_darts(c.sequence, c.first, c.last);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    const accuracy::Run run = accuracy::run_set({s}, {{accuracy::Feed::session_step, accuracy::Board::truth}})[0];
    ASSERT_EQ(run.darts.size(), s.darts.size());
    const accuracy::DartResult& d = run.darts.back();
    EXPECT_TRUE(d.right()) << c.sequence << ": " << d.true_label << " reported " << d.reported << " (" << d.where
                           << ") " << d.replies;
  }
}

}  // namespace
}  // namespace arwk
