/*
 * Covers the session's event queue: what gives way at its limit of 400, what may exceed it, and
 * the exact text of a step event. Events go in through post_event or a command and come out
 * through take_event in order; the last argument of post_event marks a step event, which may be
 * dropped.
 */
#include <string>

#include "session_fixture.h"

namespace {

using EventQueue = ScriptedSession;

std::string camera_event(int i) { return R"({"type":"camera","n":)" + std::to_string(i) + "}"; }
std::string step_event(int i) { return arwk::compose_step_event(i, 1.0, R"({"result":null})"); }

// Stops at the first empty answer, so events still on their way from another thread must be
// awaited before the call.
std::vector<std::string> drain(arwk::Session& session) {
  std::vector<std::string> all;
  while (auto event = arwk::take_event(session)) all.push_back(*event);
  return all;
}

TEST_F(EventQueue, FullQueueDropsItsOldestStepEventFirst) {
  // Fills the queue to exactly 400 with steps at 4 and 9. Step 1000 then pushes out step 4, so
  // step 9 moves from index 9 to 8.
  for (int i = 0; i < 400; ++i) arwk::post_event(*session, i == 4 || i == 9 ? step_event(i) : camera_event(i), i == 4 || i == 9);
  arwk::post_event(*session, step_event(1000), true);
  std::vector<std::string> all = drain(*session);
  ASSERT_EQ(all.size(), 400u);
  EXPECT_EQ(all[4], camera_event(5));  // the 5th event, the oldest step, went
  EXPECT_EQ(all[8], step_event(9));
  EXPECT_EQ(all.back(), step_event(1000));

  // A reply or camera event removes a step event too, when one is left.
  for (int i = 0; i < 399; ++i) arwk::post_event(*session, camera_event(i), false);
  arwk::post_event(*session, step_event(1), true);
  arwk::post_event(*session, camera_event(2000), false);
  all = drain(*session);
  ASSERT_EQ(all.size(), 400u);
  EXPECT_EQ(all.back(), camera_event(2000));
  for (const std::string& event : all) EXPECT_FALSE(event.starts_with(R"({"type":"step")"));
}

TEST_F(EventQueue, WithoutStepEventsStepsAreDroppedAndOthersStillAppended) {
  for (int i = 0; i < 400; ++i) arwk::post_event(*session, camera_event(i), false);
  arwk::post_event(*session, step_event(1), true);
  arwk::post_event(*session, camera_event(400), false);
  arwk::post_event(*session, R"({"result":{},"tag":null,"type":"disarm"})", false);
  const std::vector<std::string> all = drain(*session);
  // The step found no older step to replace and was lost; the camera event and the reply make 400
  // + 2.
  ASSERT_EQ(all.size(), 402u);
  EXPECT_EQ(all[400], camera_event(400));
  EXPECT_EQ(all[401], R"({"result":{},"tag":null,"type":"disarm"})");
}

TEST_F(EventQueue, CommandRepliesGrowTheQueueBeyondTheLimit) {
  for (int i = 0; i < 450; ++i) command(R"({"cmd":"disarm","tag":)" + std::to_string(i) + "}");
  ASSERT_TRUE(wait_for_queued(450));
  const std::vector<std::string> all = drain(*session);
  ASSERT_EQ(all.size(), 450u);
  EXPECT_EQ(all[449], R"({"result":{},"tag":449,"type":"disarm"})");
}

TEST_F(EventQueue, StepEventTextKeepsItsKeyOrderAndTwoDecimals) {
  // The frame is the largest unsigned 64-bit number and must not pass through a double; 12.346
  // rounds to 12.35.
  EXPECT_EQ(arwk::compose_step_event(18446744073709551615ull, 12.346, R"({"a":1})"),
            R"({"type":"step","frame":18446744073709551615,"latency_ms":12.35,"step":{"a":1}})");
  EXPECT_EQ(arwk::compose_step_event(0, 0.0, "{}"), R"({"type":"step","frame":0,"latency_ms":0.00,"step":{}})");
}

}  // namespace
