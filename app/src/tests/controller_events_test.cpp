// Core events, rounds, throws, the detection start, UI commands and board commands of the
// session controller, on the in-process fake core and the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_clock.h"
#include "controller.h"
#include "fake_session_core.h"
#include "settings.h"
#include "test_support.h"

namespace arwk::controller {
namespace {

using json = nlohmann::json;
using arwk::testing::FakeSessionCore;
using arwk::testing::TempDataDir;

// Builds the "entry" object of a result. The pair of round and event identifies the throw, so
// tests repeat the pair to send the same throw twice. "selected_field" becomes the segment in the
// hints, and the fixed position lets a test check that x arrives as 1.5 mm.
json entry(int round, int event, const char* segment = "T20") {
  return {{"round", round}, {"event", event}, {"field", {{"selected_field", segment}}},
          {"board_xy_nominal_mm", {1.5, -100.0}}};
}

// Turns a list of actions into names, so that one comparison checks both kind and order. The names
// hang on the index in the RoundAction variant: reordering its alternatives changes what the cases
// mean, and a new alternative needs a case here or it adds nothing to the list.
std::vector<std::string> kinds(const std::vector<RoundAction>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) {
    switch (a.index()) {
      case 0: out.push_back("Throw"); break;
      case 1: out.push_back("TakeoutStarted"); break;
      case 2: out.push_back("TakeoutFinished"); break;
      case 3: out.push_back("DartRemoved"); break;
      case 4: out.push_back("HiddenUnresolved"); break;
    }
  }
  return out;
}

// Walks one Round, without a controller, through three throws, a take-out and the first throw of
// the next round. The statements build on each other, so their order matters.
TEST(RoundBookkeeping, TakeoutCycleAndDartNumbers) {
  Round r = Round::make();
  EXPECT_EQ(kinds(r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 1)}}, false)),
            (std::vector<std::string>{"Throw"}));
  EXPECT_TRUE(kinds(r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 1)}}, false)).empty());  // repeated
  r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 2)}}, false);
  // The second argument marks the throw as adopted, which the dart keeps in its own flag.
  r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 3)}}, true);
  ASSERT_EQ(r.darts.size(), 3u);
  EXPECT_EQ(r.darts[2].dart_number, 3u);
  EXPECT_TRUE(r.darts[2].adopted);
  // The engine id joins the id of the Round with the round and event of the entry, here ":0:1" for
  // round 0, event 1. The round inside it is the engine's, which starts at 0, while r.number
  // starts at 1.
  EXPECT_EQ(r.darts[0].engine_id, r.id + ":0:1");
  EXPECT_EQ(r.darts[0].x_mm, 1.5);
  // The first EMPTY_PENDING opens the take-out. The second one finds it open and gives no action,
  // so a status that repeats with each frame is reported once.
  const auto started = r.apply_result({{"status", "EMPTY_PENDING"}}, false);
  ASSERT_EQ(kinds(started), (std::vector<std::string>{"TakeoutStarted"}));
  EXPECT_TRUE(r.apply_result({{"status", "EMPTY_PENDING"}}, false).empty());
  const auto finished = r.apply_result({{"status", "EMPTY_RESET"}}, false);
  ASSERT_EQ(kinds(finished), (std::vector<std::string>{"TakeoutFinished"}));
  // Start and finish carry the same id, so a receiver can pair them.
  EXPECT_EQ(std::get<round_action::TakeoutStarted>(started[0]).takeout_id,
            std::get<round_action::TakeoutFinished>(finished[0]).takeout_id);
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with
  // this text". The same idiom is used further down for ids and status texts.
  EXPECT_EQ(std::get<round_action::TakeoutFinished>(finished[0]).takeout_id.rfind("takeout:", 0), 0u);
  EXPECT_EQ(r.number, 2u);
  EXPECT_TRUE(r.darts.empty());
  // Numbering starts again at 1; a throw seen before the take-out is not counted again.
  EXPECT_TRUE(r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 3)}}, false).empty());
  // The engine's round 1 makes this a new throw although event 1 was used before. The dart list
  // was emptied by the reset, so it becomes dart 1.
  r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(1, 1)}}, false);
  EXPECT_EQ(r.darts[0].dart_number, 1u);
}

// Covers results with missing or odd values, and the ways a round ends without the usual pending
// and reset pair.
TEST(RoundBookkeeping, EdgeCases) {
  Round r = Round::make();
  // Hidden pending starts no take-out; an unsigned round beyond i64 counts as 0.
  r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", {{"round", 18446744073709551615ull}, {"event", 4}}}}, false);
  EXPECT_EQ(r.darts[0].engine_id, r.id + ":0:4");
  // This entry has neither "field" nor a position. The dart is still counted, with "?" as segment
  // and NaN as coordinate; NaN compares unequal to itself, hence isnan instead of EXPECT_EQ.
  EXPECT_EQ(r.darts[0].segment, "?");
  EXPECT_TRUE(std::isnan(r.darts[0].x_mm));
  EXPECT_TRUE(r.apply_result({{"status", "EMPTY_PENDING"}, {"engine_flags", {{"hidden_pending", true}}}}, false).empty());
  // A throw that reports the take-out as well: Throw, then TakeoutStarted.
  EXPECT_EQ(kinds(r.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 5)}, {"engine_flags", {{"takeout", true}}}}, false)),
            (std::vector<std::string>{"Throw", "TakeoutStarted"}));
  // DART_REMOVED names the latest dart but leaves the list alone: events 4 and 5 both stay, so the
  // size is still 2. A counted throw stays counted.
  const auto removed = r.apply_result({{"status", "DART_REMOVED"}}, false);
  ASSERT_EQ(kinds(removed), (std::vector<std::string>{"DartRemoved"}));
  EXPECT_EQ(std::get<round_action::DartRemoved>(removed[0]).dart->engine_id, r.darts.back().engine_id);
  EXPECT_EQ(r.darts.size(), 2u);
  // The take-out opened together with event 5 ends here. The unresolved dart is reported before
  // the finish, while the take-out it belongs to is still open for the receiver.
  EXPECT_EQ(kinds(r.apply_result({{"status", "EMPTY_RESET"}, {"hidden_unresolved", true}}, false)),
            (std::vector<std::string>{"HiddenUnresolved", "TakeoutFinished"}));
  // On a fresh round a reset has no take-out to finish and gives no action, yet the round number
  // still moves from 1 to 2.
  Round e = Round::make();
  EXPECT_TRUE(e.apply_result({{"status", "EMPTY_RESET"}}, false).empty());
  EXPECT_EQ(e.number, 2u);
  // With no darts the action is still sent, but its dart is empty, so a receiver has to test it
  // before use.
  EXPECT_FALSE(std::get<round_action::DartRemoved>(e.apply_result({{"status", "DART_REMOVED"}}, false)[0]).dart);
  // Without darts there is nothing to close: no id comes back and the number stays at 2. With one
  // dart an id is returned even though no EMPTY_PENDING came first, the list is emptied and the
  // number goes to 3.
  EXPECT_FALSE(e.close_pending_takeout());
  e.apply_result({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 1)}}, false);
  auto id = e.close_pending_takeout();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->rfind("takeout:", 0), 0u);
  EXPECT_TRUE(e.darts.empty());
  EXPECT_EQ(e.number, 3u);
}

// Checks the German texts shown to the player, so a changed wording has to be changed here too.
TEST(ResultTexts, StatusTable) {
  // Each row is status, reason, expected text. Where a status has texts for certain reasons, a row
  // with another or an empty reason checks the fallback. An unknown reason such as ODD is shown in
  // brackets, and an unknown status is shown as it stands.
  const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
      {"READY", "x", "Bereit – werfen!"},
      {"WAIT", "HIDDEN_DART_PENDING", "Verdeckter Pfeil – Hand aus dem Bild, er wird gesucht …"},
      {"WAIT", "LARGE_INTERACTION_OR_LIGHTING", "Hand/Lichtwechsel – warte …"},
      {"WAIT", "", "Warte …"},
      {"DART_CANDIDATE", "REVEALED_AFTER_PARTIAL_TAKEOUT", "Verdeckter Pfeil nachgezählt"},
      {"DART_CANDIDATE", "", "Treffer erkannt"},
      {"BOUNCER_CANDIDATE", "OUTSIDE_MISS_LIMIT", "Außerhalb der Zählgrenze"},
      {"BOUNCER_CANDIDATE", "", "Kein neuer Pfeil (Bouncer?)"},
      {"POSITION_UNRESOLVED", "NO_DART_SHAFT", "Kein Pfeil erkannt (kein Schaft)"},
      {"POSITION_UNRESOLVED", "NEAR_EXISTING_POINT", "Gleiche Stelle wie ein vorhandener Pfeil"},
      {"POSITION_UNRESOLVED", "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION", "Treffer wird bestätigt …"},
      {"POSITION_UNRESOLVED", "ODD", "Position unklar (ODD)"},
      {"REMOVAL_PENDING", "", "Pfeil verschwunden? Wird geprüft …"},
      {"DART_REMOVED", "", "Pfeil herausgefallen"},
      {"EMPTY_PENDING", "", "Board wird als leer bestätigt …"},
      {"EMPTY_RESET", "", "Board leer – nächster Spieler"},
      {"ROUND_FULL", "", "3 Pfeile – bitte ziehen"},
      {"CALIBRATION_REJECTED", "CAMERA_MOVED_OR_VIEW_OBSCURED", "Kamera bewegt oder verdeckt – vermesse neu …"},
      {"CALIBRATION_REJECTED", "FIT", "Kalibrierung passt nicht (FIT)"},
      {"NEW_THING", "", "NEW_THING"}};
  for (const auto& [status, reason, text] : rows)
    EXPECT_EQ(result_status_text({{"status", status}, {"reason", reason}}), text) << status << reason;
  // The hidden_pending flag alone changes the WAIT text, without any reason. Only the beginning of
  // the sentence is compared.
  EXPECT_EQ(result_status_text({{"status", "WAIT"}, {"engine_flags", {{"hidden_pending", true}}}}).rfind("Ein Pfeil ist noch nicht sicher", 0), 0u);
  // A code may be followed by details, as in "rms=3.1": it is still recognised and the whole
  // reason is appended to the hint. An empty reason falls through to the general text, with
  // nothing after the colon.
  const std::vector<std::pair<std::string, std::string>> hints = {
      {"CLICK_OUTSIDE_BOARD", "Der Klick lag außerhalb des Boards."},
      {"CLICK_NOT_INSIDE_SECTOR_20_FOR_ANY_ORIENTATION", "Der Klick lag nicht in einem Sektor – genau in das Feld der 20 klicken."},
      {"CALIBRATION_QUALITY_BELOW_THRESHOLD rms=3.1",
       "Board nicht genau genug erkannt. Licht verbessern, Board ganz ins Bild, Kamera ruhig. (CALIBRATION_QUALITY_BELOW_THRESHOLD rms=3.1)"},
      {"NO_CAMERA_FRAME", "Noch kein Kamerabild."},
      {"", "Board nicht gefunden: "}};
  for (const auto& [reason, hint] : hints) EXPECT_EQ(rejection_hint(reason), hint);
}

TEST(BoardState, ObjectsForTheServer) {
  // Fixes the phase to Playing, so the cases differ only in result, armed and live.
  auto st = [](json result, bool armed, bool live) { return board_state_json(result, armed, Phase::Playing, live); };
  // Not being armed wins over a live camera, and a null result is accepted.
  EXPECT_EQ(st(json(), false, true)["status"], "Stopped");
  const json rejected = st({{"status", "CALIBRATION_REJECTED"}}, true, true);
  EXPECT_EQ(rejected["status"], "Starting");
  EXPECT_EQ(rejected["running"], false);
  EXPECT_EQ(rejected["takeoutPending"], false);
  EXPECT_EQ(cam_state_json(true, true, true)["isRunning"], true);
  // Three entries mean the player has to pull the darts, so the status is Takeout although the
  // engine says READY. With two entries it is still Throw.
  EXPECT_EQ(st({{"status", "READY"}, {"entries", {1, 2, 3}}}, true, true)["status"], "Takeout");
  EXPECT_EQ(st({{"status", "READY"}, {"entries", {1, 2}}}, true, true)["status"], "Throw");
  const json pending = st({{"status", "EMPTY_PENDING"}, {"entries", {1}}}, true, true);
  EXPECT_EQ(pending["status"], "Takeout");
  EXPECT_EQ(pending["takeoutPending"], true);
  // Armed and READY are not enough: without a live picture the board reports Starting.
  EXPECT_EQ(st({{"status", "READY"}}, true, false)["status"], "Starting");
  // The second argument sets the outer isRunning, the third the isRunning of the single camera.
  // They can differ, for example when the camera delivers frames but detection is not running.
  EXPECT_EQ(json::parse(R"({"cameras":[{"id":0,"isOpened":true,"isRunning":true}],"isOpened":true,"isRunning":false})"),
            cam_state_json(true, false, true));
  // Compares the whole object, so an added, lost or renamed key fails the test. A result without
  // entries counts 0 darts, and a takeout flag that is present but false does not start a
  // take-out.
  const json full = st({{"status", "READY"}, {"reason", "R"}, {"engine_flags", {{"takeout", false}}}}, true, true);
  EXPECT_EQ(full, json::parse(R"({"calibrating":false,"cameraCount":1,"controlCommands":["start","stop","reset","calibrate"],
      "controlVersion":1,"dartCount":0,"device":"webcam","engineFlags":{"takeout":false},"handConfirmed":false,
      "localTest":false,"nativePhase":"READY","nativeReason":"R","resetPending":false,"running":true,
      "scoringTransport":"board-service-v1","startupPending":false,"status":"Throw","takeoutPending":false})"));
}

// Runs a real Controller against the fake core. Tests put events or board commands into the
// queues, call tick() and then look at the controller's members, the commands sent to the core and
// the published state.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Controller::start, so the controller sees fake time from its first reading. The
    // lambda holds a pointer to this fixture and must not outlive it.
    app_clock::set_steady_clock_for_test([this] { return clock_.load(); });
    auto started = Controller::start(std::nullopt, std::make_shared<app::PreviewFrame>());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started));
    c = std::move(std::get<std::unique_ptr<Controller>>(started));
    // Camera and login are set by hand, which spares each test the events that would lead there.
    c->camera_state = CameraState::Open;
    c->camera_info = {{"index", 0}, {"width", 1280}, {"height", 720}, {"controls", json::object()}};
    c->logged_in = true;
    c->cloud_snapshot.status = "Nicht angemeldet";  // no re-read of the session file
    {
      // The same status goes into the state shared with the cloud side, which is guarded by its
      // own mutex.
      std::lock_guard<std::mutex> l(c->cloud.state->mutex);
      c->cloud.state->status = "Nicht angemeldet";
    }
  }
  // The controller goes first, while the clock it may still read is in place. Then the hook is
  // cleared, because it points into this fixture.
  void TearDown() override {
    c.reset();
    app_clock::set_steady_clock_for_test({});
  }
  // Delivers one core event and lets the controller handle it. The inner block releases core.mu
  // before tick(), since a std::mutex must not be locked twice by the same thread and the tick has
  // to get at the queue.
  void event(const json& e) {
    {
      std::lock_guard<std::mutex> l(core.mu);
      core.events.push_back(e.dump());
    }
    c->tick();
  }
  // A matrix from board millimetres to image pixels with 1 px per mm and the board centre at (640,
  // 360). Its size matches the camera_info from SetUp, so a start is not refused for a wrong image
  // size. It is set in memory only, not saved.
  void calibrate() {
    c->settings.calibration = settings::Calibration{.board_to_image = json::parse("[[1,0,640],[0,1,360],[0,0,1]]"), .width = 1280, .height = 720};
  }
  // Returns a copy taken under the lock, so the caller can read it while the core's list grows.
  std::vector<json> commands() {
    std::lock_guard<std::mutex> l(core.mu);
    return core.commands;
  }
  // Board commands the controller finished, drained from the cloud channel is not
  // possible from here; the pending member and the log tell the outcome.
  void board(const std::string& id, const std::string& action) {
    // Only queues the command; the caller has to tick before anything happens.
    std::lock_guard<std::mutex> l(c->cloud.state->mutex);
    c->cloud.state->board_commands.push_back({id, action});
  }

  // Members are built in this order and destroyed in reverse: the data directory and the bound
  // core exist before SetUp starts the controller, and the directory goes last.
  TempDataDir data;
  FakeSessionCore& core = FakeSessionCore::bind();
  std::unique_ptr<Controller> c;
  // Time in seconds. Atomic, so a reading from another thread while a test moves the time is no
  // data race.
  std::atomic<double> clock_{500.0};
};

// Follows the checks a start passes through: a calibration must exist, then the image size must
// fit, and only then is a command sent.
TEST_F(EventsTest, StartArmsWithTheExactOptions) {
  c->start_detection();
  EXPECT_EQ(c->status, "Bitte zuerst kalibrieren.");
  EXPECT_TRUE(c->status_alert);
  calibrate();
  c->camera_info["width"] = 640;
  c->start_detection();
  EXPECT_EQ(c->status, "Kamerabild 640×720 passt nicht zur Kalibrierung 1280×720 – bitte neu kalibrieren.");
  c->camera_info["width"] = 1280;
  c->start_detection();
  EXPECT_EQ(c->status, "Starte – Board muss leer sein …");
  // The calibration matrix is sent as "h". Comparing the whole command also shows that no "lens"
  // key is sent while the calibration has none.
  EXPECT_EQ(commands().back(), json::parse(R"({"cmd":"arm","h":[[1,0,640],[0,1,360],[0,0,1]],
      "options":{"fps":30,"miss_radius_mm":240.0,"miss_requires_strong":true,"shaft_min_mm":12.0,"wire_height_mm":2.7}})"));
  // A calibration with the core's lens term sends it along.
  c->settings.calibration->lens = json::parse(R"({"k1":-0.12,"board_to_image":[[1,0,641],[0,1,360],[0,0,1]]})");
  c->start_detection();
  EXPECT_EQ(commands().back()["options"]["lens"], c->settings.calibration->lens);
  // After the zoom changes, a start sends calibrate_prior instead of arm. The two flags remember
  // that a new measurement is running and that detection should start after it.
  c->settings.digital_zoom = 1.1;
  c->start_detection();
  EXPECT_EQ(commands().back()["cmd"], "calibrate_prior");
  EXPECT_TRUE(c->zoom_remeasure_pending);
  EXPECT_TRUE(c->start_after_remeasure);
}

// An arm command does not arm the controller by itself; the answer does. The three answers are an
// error, an empty one and a success, in that order, so the final count of 1 shows that failures
// are not counted.
TEST_F(EventsTest, ArmAnswers) {
  calibrate();
  event({{"type", "arm"}, {"result", {{"error", "CAMERA_REFERENCE_FEATURES_INSUFFICIENT"}}}});
  EXPECT_EQ(c->status, "Zu wenig Bildstruktur für die Kamerawache – Licht/Ausschnitt prüfen.");
  EXPECT_TRUE(c->status_alert);
  EXPECT_FALSE(c->armed);
  // An answer without a result is a failed start, never "Bereit – werfen!".
  event({{"type", "arm"}});
  EXPECT_EQ(c->status, "Start fehlgeschlagen: ARM_RESULT_MISSING");
  EXPECT_FALSE(c->armed);
  EXPECT_EQ(c->phase, Phase::Ready);
  event({{"type", "arm"}, {"result", {{"status", "READY"}}}});
  EXPECT_TRUE(c->armed);
  EXPECT_EQ(c->phase, Phase::Playing);
  EXPECT_EQ(c->status, "Bereit – werfen!");
  EXPECT_EQ(c->arm_count, 1u);
}

TEST_F(EventsTest, ThrowsGiveHintsAndTheRoundGoesOn) {
  calibrate();
  event({{"type", "arm"}, {"result", {{"status", "READY"}}}});
  // Wraps a result the way a step event from the core carries it, with the time from image to
  // result beside it.
  auto step = [&](json result, double latency) {
    event({{"type", "step"}, {"latency_ms", latency}, {"step", {{"result", result}, {"snapshot", nullptr}}}});
  };
  // The latency is rounded for the hint: 41.6 becomes 42 ms.
  step({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 1, "T20")}}, 41.6);
  EXPECT_EQ(c->hint, "Wurf 1: T20 · 42 ms · nur lokal (kein Web-Spiel offen)");
  EXPECT_EQ(c->status, "Treffer erkannt");
  step({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 1, "T20")}}, 40);  // repeated: counted once
  step({{"status", "DART_CANDIDATE"}, {"entry", entry(0, 2, "S5")}}, 40);
  EXPECT_EQ(c->round.darts.size(), 2u);
  EXPECT_EQ(c->view().turn_darts.size(), 2u);
  // A repeated pending status followed by one reset must advance the round by exactly one, from 1
  // to 2, in the Round and in the view.
  step({{"status", "EMPTY_PENDING"}}, 40);
  step({{"status", "EMPTY_PENDING"}}, 40);
  step({{"status", "EMPTY_RESET"}, {"round", 0}}, 40);
  EXPECT_EQ(c->status, "Board leer – nächster Spieler");
  EXPECT_EQ(c->round.number, 2u);
  EXPECT_EQ(c->view().round_number, 2);
  step({{"status", "DART_CANDIDATE"}, {"entry", entry(1, 1, "D16")}}, 30);
  EXPECT_EQ(c->round.darts[0].dart_number, 1u);
  // An adopted throw comes as its own event type without a latency, so the hint names camera 2
  // where the milliseconds would stand. It is numbered in the same list, here as dart 2.
  event({{"type", "adopt"}, {"result", {{"status", "DART_CANDIDATE"}, {"entry", entry(1, 2, "S1")}}}});
  EXPECT_EQ(c->hint, "Wurf 2: S1 · von Kamera 2 · nur lokal (kein Web-Spiel offen)");
  step({{"status", "DART_REMOVED"}}, 30);
  EXPECT_EQ(c->hint, "Ein Pfeil ist herausgefallen (zuletzt S1). Gezählte Würfe bleiben gezählt – bei Bedarf im Web korrigieren.");
  step({{"status", "CALIBRATION_REJECTED"}, {"reason", "FIT"}}, 30);
  EXPECT_TRUE(c->status_alert);
  // The notice keeps the latency of the latest step, also when that step was a rejection and not a
  // throw.
  EXPECT_EQ(c->view().play_notice, "Bild → Ergebnis 30 ms");
}

// A lost camera sets a deadline for a new attempt, and the text tells the player to start again
// afterwards. An error from elsewhere, here "worker", goes into the hint with its place and code.
TEST_F(EventsTest, CameraLostAndCoreErrors) {
  c->phase = Phase::Playing;
  event({{"type", "camera"}, {"state", "lost"}});
  EXPECT_EQ(c->camera_state, CameraState::Failed);
  EXPECT_EQ(c->status, "Die Webcam liefert keine Bilder (USB-Kabel, Treiber oder von einem anderen Programm belegt?). "
                       "Neuer Versuch … Danach bitte „Starten“.");
  EXPECT_TRUE(c->camera_retry_deadline);
  event({{"type", "error"}, {"where", "worker"}, {"error", "BOOM"}});
  EXPECT_EQ(c->hint, "Fehler (worker): BOOM");
}

TEST_F(EventsTest, BoardCommandsAreAlwaysAnswered) {
  // "stop" is answered at once; "start" then waits for the arm answer; a third is busy.
  calibrate();
  board("1", "stop");
  board("2", "start");
  board("3", "reset");
  // One tick takes all three commands from the queue. Request 2 stays pending, and arm being the
  // last core command shows that the reset was not passed on.
  c->tick();
  ASSERT_TRUE(c->pending_board_command);
  EXPECT_EQ(c->pending_board_command->request_id, "2");
  EXPECT_EQ(commands().back()["cmd"], "arm");
  // An error event where "arm" was expected answers it with the core's code.
  event({{"type", "error"}, {"where", "arm"}, {"error", "ENGINE_FAILED"}});
  EXPECT_FALSE(c->pending_board_command);
  // An unreadable saved matrix answers "calibrate" as failed.
  c->settings.calibration->board_to_image = "broken";
  board("4", "calibrate");
  c->tick();
  EXPECT_FALSE(c->pending_board_command);
  // A command that nothing answers is cleared after 60 s.
  c->settings.calibration->board_to_image = json::parse("[[1,0,0],[0,1,0],[0,0,1]]");
  board("5", "calibrate");
  c->tick();
  ASSERT_TRUE(c->pending_board_command);
  // The click is the board point (0, -135) put through the saved matrix. The identity matrix
  // leaves it unchanged; the matrix from calibrate() would give (640, 225).
  EXPECT_EQ(commands().back(), json::parse(R"({"cmd":"calibrate","tag":"remote","x":0.0,"y":-135.0})"));
  // The limit is inclusive: at 59.9 s the command is still pending, at 60.0 s it is cleared. Time
  // alone does nothing, a tick has to follow.
  clock_.store(clock_.load() + 59.9);
  c->tick();
  EXPECT_TRUE(c->pending_board_command);
  clock_.store(clock_.load() + 0.1);
  c->tick();
  EXPECT_FALSE(c->pending_board_command);
  // The state objects are published each tick.
  std::lock_guard<std::mutex> l(c->cloud.state->mutex);
  EXPECT_EQ(c->cloud.state->state_json["status"], "Stopped");
  EXPECT_EQ(c->cloud.state->cam_state_json["isOpened"], true);
}

// The "state" and "cam_state" objects the tick publishes, whole, for the listed cases.
TEST_F(EventsTest, BoardAndCameraStateObjectsExactly) {
  // The object for a controller that is not armed and has no result yet. Each row lists only what
  // differs from it.
  const json base = json::parse(R"({"calibrating":false,"cameraCount":1,"controlCommands":["start","stop","reset","calibrate"],
      "controlVersion":1,"dartCount":0,"device":"webcam","engineFlags":null,"handConfirmed":false,"localTest":false,
      "nativePhase":null,"nativeReason":null,"resetPending":false,"running":false,"scoringTransport":"board-service-v1",
      "startupPending":false,"status":"Stopped","takeoutPending":false})");
  // The extra pair of braces around the camera makes "cameras" an array with one object instead of
  // an object.
  auto cam = [](bool running, bool live) {
    return json{{"cameras", {{{"id", 0}, {"isOpened", true}, {"isRunning", live}}}}, {"isOpened", true}, {"isRunning", running}};
  };
  // age_ms is the age of the latest frame as the fake core reports it; a negative value stands for
  // no frame at all.
  struct Row {
    const char* what;
    bool armed;
    double age_ms;
    json result;
    json state;  // the keys that differ from base
    json cam_state;
  };
  // A frame 20 ms old counts as live, one of 500 ms does not. Camera and board can disagree: a
  // rejected calibration leaves the camera running while the board is not, and without arming the
  // camera is live but the outer isRunning is false.
  const std::vector<Row> rows = {
      {"takeout with three darts", true, 20.0, {{"status", "READY"}, {"entries", {1, 2, 3}}},
       {{"status", "Takeout"}, {"running", true}, {"dartCount", 3}, {"nativePhase", "READY"}}, cam(true, true)},
      {"two darts", true, 20.0, {{"status", "READY"}, {"entries", {1, 2}}},
       {{"status", "Throw"}, {"running", true}, {"dartCount", 2}, {"nativePhase", "READY"}}, cam(true, true)},
      {"rejected calibration while the camera runs", true, 20.0, {{"status", "CALIBRATION_REJECTED"}, {"reason", "FIT"}},
       {{"status", "Starting"}, {"nativePhase", "CALIBRATION_REJECTED"}, {"nativeReason", "FIT"}}, cam(true, true)},
      {"empty pending with one dart", true, 20.0, {{"status", "EMPTY_PENDING"}, {"entries", {1}}},
       {{"status", "Takeout"}, {"running", true}, {"dartCount", 1}, {"nativePhase", "EMPTY_PENDING"}, {"takeoutPending", true}},
       cam(true, true)},
      {"take-out flag", true, 20.0, {{"status", "READY"}, {"engine_flags", {{"takeout", true}}}},
       {{"status", "Takeout"}, {"running", true}, {"nativePhase", "READY"}, {"engineFlags", {{"takeout", true}}},
        {"takeoutPending", true}},
       cam(true, true)},
      {"frame 500 ms old", true, 500.0, {{"status", "READY"}}, {{"status", "Starting"}, {"nativePhase", "READY"}},
       cam(false, false)},
      {"no frame", true, -1.0, {{"status", "READY"}}, {{"status", "Starting"}, {"nativePhase", "READY"}}, cam(false, false)},
      {"not armed", false, 20.0, {{"status", "READY"}}, {{"nativePhase", "READY"}}, cam(false, true)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    {
      std::lock_guard<std::mutex> l(core.mu);
      core.age_ms = row.age_ms;
    }
    c->armed = row.armed;
    c->phase = row.armed ? Phase::Playing : Phase::Ready;
    c->last_result = row.result;
    c->tick();
    json want = base;
    // update replaces whole top-level values, so a row's engineFlags takes the place of the null
    // in base.
    want.update(row.state);
    // Locked after the tick and released at the end of each pass, so the next tick can publish
    // again.
    std::lock_guard<std::mutex> l(c->cloud.state->mutex);
    EXPECT_EQ(c->cloud.state->state_json, want);
    EXPECT_EQ(c->cloud.state->cam_state_json, row.cam_state);
  }
}

TEST_F(EventsTest, AcceptedCalibrationIsSavedOrTheFailureShown) {
  const json result = {{"accepted", true},
                       {"board_to_image", json::parse("[[2,0,640],[0,2,360],[0,0,1]]")},
                       {"image_size", {1280, 720}},
                       {"lens", {{"k1", -0.1}, {"board_to_image", json::parse("[[2,0,641],[0,2,360],[0,0,1]]")}, {"rms_px", 0.3}}},
                       {"report", {{"rms_px", 0.42}}}};
  c->phase = Phase::Calibrating;
  // An accepted measurement only leads to the review; nothing is stored until the user accepts it.
  // The hint takes 0.42 from the report, not the 0.3 of the lens term.
  event({{"type", "calibrate_up"}, {"result", result}});
  EXPECT_EQ(c->phase, Phase::Review);
  EXPECT_EQ(c->hint, "Passgenauigkeit 0.42 px. Ringe und Drähte prüfen.");
  c->handle_ui_command(app::cmd::AcceptCalibration{});
  EXPECT_EQ(c->hint, "Kalibrierung gespeichert.");
  // Reads the settings back from disk, which proves the save and not just the change in memory.
  // The lens term is stored without its rms_px.
  const auto saved = settings::load_settings();
  ASSERT_TRUE(saved.calibration);
  EXPECT_EQ(saved.calibration->width, 1280u);
  EXPECT_EQ(saved.calibration->lens, json::parse(R"({"k1":-0.1,"board_to_image":[[2,0,641],[0,2,360],[0,0,1]]})"));
  EXPECT_TRUE(saved.setup_check);
  // A save that fails: no "gespeichert", the failure with the alert flag.
  std::filesystem::create_directory(data.path() / "settings.json.part");
  c->pending_calibration = result;
  c->hint.clear();
  c->handle_ui_command(app::cmd::AcceptCalibration{});
  EXPECT_EQ(c->hint, "");
  EXPECT_EQ(c->status.rfind("Kalibrierung konnte nicht gespeichert werden: ", 0), 0u) << c->status;
  EXPECT_TRUE(c->status_alert);
}

// Without a matrix the four points lie around the image centre: points 0 and 2 average to (640,
// 360), and so do points 1 and 3.
TEST(ManualEditor, StartPointsWithoutAMatrix) {
  const auto p = manual_start_points(1280, 720, std::nullopt);
  const std::vector<std::pair<double, double>> want = {{700.1, 89.8}, {1019.3, 402.8}, {579.9, 630.2}, {260.7, 317.2}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(p[i].first, want[i].first, 0.05) << i;
    EXPECT_NEAR(p[i].second, want[i].second, 0.05) << i;
  }
}

TEST_F(EventsTest, UiCommandsRoundAndSendTheirRequests) {
  struct Row {
    app::UiCommand command;
    json props;
  };
  // Halves are rounded away from zero: 2.5 gives 3, -2.5 gives -3, a focus of 7.5 gives 8, and the
  // digital zoom 2.25 gives 2.3 with one decimal. Denoise off is sent as 1. Autofocus carries no
  // value.
  const std::vector<Row> rows = {{app::cmd::SetOpticalZoom{2.5f}, {{"zoom", 3}}},
                                 {app::cmd::SetOpticalZoom{-2.5f}, {{"zoom", -3}}},
                                 {app::cmd::SetDigitalZoom{2.25f}, {{"digital_zoom", 2.3}}},
                                 {app::cmd::SetDenoise{false}, {{"denoise", 1}}},
                                 {app::cmd::SetFocus{7.5f}, {{"focus", {{"auto", false}, {"value", 8}}}}},
                                 {app::cmd::SetAutofocus{true}, {{"focus", {{"auto", true}}}}}};
  for (const auto& row : rows) {
    c->handle_ui_command(row.command);
    EXPECT_EQ(core.ops("set").back()["props"], row.props) << row.props;
  }
  // The settings hold the rounded numbers that were sent. Autofocus came last, so the fixed focus
  // value is gone again.
  EXPECT_EQ(c->settings.zoom, -3);
  EXPECT_DOUBLE_EQ(c->settings.digital_zoom, 2.3);
  EXPECT_FALSE(c->settings.focus);
  c->handle_ui_command(app::cmd::SetSurround{true});
  EXPECT_EQ(c->hint, "Surround an (300 mm) – gilt ab dem nächsten Start.");
  EXPECT_EQ(settings::load_settings().miss_radius_mm, 300.0);
  // The manual editor: start points, accept, and the record it stores.
  c->handle_ui_command(app::cmd::StartManualCalibration{});
  ASSERT_TRUE(c->manual_points);
  EXPECT_NEAR((*c->manual_points)[0].first, 700.1, 0.05);
  EXPECT_EQ(c->phase, Phase::Calibrating);
  EXPECT_EQ(c->view().requested_page, 2);
  ASSERT_TRUE(c->manual_homography) << c->manual_hint;
  // Placing and dragging keep the points on the 1280 × 720 image; bad indices and
  // positions that are not finite change nothing.
  using P = std::pair<double, double>;
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  // A command, the point it is checked on and where that point must be afterwards. Placing takes
  // fractions of the image, so 0.5 gives (640, 360), and -0.25 and 1.5 are limited to 0 and 719.
  // The rows depend on their order: a refused command must leave the point where the row before
  // put it.
  struct Move {
    app::UiCommand command;
    std::uint64_t point;
    P at;
  } moves[] = {{app::cmd::PlaceManualPoint{1, -0.25f, 1.5f}, 1, {0.0, 719.0}},
               {app::cmd::PlaceManualPoint{1, 0.5f, 0.5f}, 1, {640.0, 360.0}},
               {app::cmd::PlaceManualPoint{1, nan, 0.1f}, 1, {640.0, 360.0}},
               {app::cmd::PlaceManualPoint{1, 0.1f, inf}, 1, {640.0, 360.0}},
               {app::cmd::PlaceManualPoint{7, 0.1f, 0.1f}, 1, {640.0, 360.0}},
               {app::cmd::DragManualPoint{2, 1e9f, -1e9f}, 2, {1279.0, 0.0}},
               {app::cmd::DragManualPoint{2, inf, 3.0f}, 2, {1279.0, 0.0}},
               {app::cmd::DragManualPoint{9, -5.0f, 5.0f}, 2, {1279.0, 0.0}}};
  for (const auto& m : moves) {
    // A copy from before the command, to show that the other three points did not move, also when
    // the index was out of range.
    const auto before = *c->manual_points;
    c->handle_ui_command(m.command);
    EXPECT_EQ((*c->manual_points)[m.point], m.at) << m.command.index();
    for (std::uint64_t i = 0; i < 4; ++i) {
      if (i != m.point) {
        EXPECT_EQ((*c->manual_points)[i], before[i]) << m.command.index();
      }
    }
  }
  // The moves left point 1 in the centre and point 2 in a corner. Starting again has to give a
  // usable matrix before it can be accepted.
  c->handle_ui_command(app::cmd::StartManualCalibration{});
  ASSERT_TRUE(c->manual_homography) << c->manual_hint;
  c->handle_ui_command(app::cmd::AcceptManualCalibration{});
  EXPECT_FALSE(c->manual_points);
  EXPECT_EQ(c->hint, "Manuelle Kalibrierung gespeichert.");
  // Accepting also sends the core one note with the method and the image size, besides saving the
  // calibration and closing the editor.
  const auto notes = core.ops("record_note");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["data"]["method"], "MANUAL_FOUR_POINTS");
  EXPECT_EQ(notes[0]["data"]["image_size"], json({1280, 720}));
  EXPECT_TRUE(settings::load_settings().calibration);
}

}  // namespace
}  // namespace arwk::controller
