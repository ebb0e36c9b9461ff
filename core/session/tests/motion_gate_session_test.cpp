#include "gate_scene.h"
#include "session_fixture.h"

namespace {

using gate_scene::json;
using GateSession = ScriptedSession;

// Frames through the session worker: only snapshots reach the engine and are kept.
TEST_F(GateSession, OnlySnapshotsReachTheEngineAndAreKept) {
  gate_scene::FakeClock clock;
  auto& r = gate_scene::sequence("empty");
  scripted::set_reply([](const json&) { return json{{"status", "READY"}}; });
  step(r.frame(0), arwk::steady_seconds(), 1);
  command(R"({"cmd":"arm","options":{"fps":30},"h":)" + gate_scene::h_text(r.h(0)) + "}");
  ASSERT_EQ(next_json()["result"]["status"], "READY");
  std::vector<std::uint64_t> sent;
  for (std::uint64_t n = 2; n <= 12; ++n) {
    clock.advance(1.0 / 30.0);
    const json event = step(r.frame(static_cast<int>(n)), arwk::steady_seconds(), n);
    ASSERT_EQ(event["type"], "step") << event;
    EXPECT_EQ(event["latency_ms"], 0.0);  // the clock stands still while the worker runs
    EXPECT_EQ(event["step"]["snapshot"].is_null(), event["step"]["result"].is_null());
    if (!event["step"]["result"].is_null()) sent.push_back(n);
  }
  // Stable from the fourth frame after arm, then the first frame at least 0.2 s later:
  // seven periods, as six add up to just under 0.2 s.
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{5, 12}));
  std::vector<std::uint64_t> kept;
  {
    std::lock_guard<std::mutex> lock(session->frame_mutex);
    for (const arwk::KeptFrame& k : session->kept_frames) kept.push_back(k.number);
  }
  EXPECT_EQ(kept, sent);
}

}  // namespace
