// The core events of testdata/controller_events/*.json run through the controller on the
// fake core and the fake clock, with the real outbox and report writer on a temporary data
// folder. Each file gives its starting point, its steps and the expected phase, status,
// hint, board replies, report files, settings and outbox rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "app_clock.h"
#include "controller.h"
#include "fake_session_core.h"
#include "outbox.h"
#include "protocol.h"
#include "settings.h"
#include "test_support.h"

namespace arwk::controller {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using arwk::testing::FakeSessionCore;
using arwk::testing::TempDataDir;

const fs::path kCases = fs::path(ARWK_SOURCE_DIR) / "app/src/tests/testdata/controller_events";

struct Reply {
  std::string id, action, message;
  bool completed = false;
};

std::vector<Reply> drain(cloud::CommandChannel& channel) {
  std::vector<Reply> out;
  cloud::CloudCommand command;
  while (channel.try_receive(command) == cloud::CommandChannel::Received::Command)
    if (auto* f = std::get_if<cloud::CommandFinishedCommand>(&command))
      out.push_back({f->request_id, f->action, f->message, f->completed});
  return out;
}

// Files below the report folder's run folder, relative to it, sorted.
std::vector<std::string> report_files(const fs::path& data) {
  std::vector<std::string> out;
  const fs::path root = data / "report-outbox";
  if (!fs::exists(root)) return out;
  for (const auto& hw : fs::directory_iterator(root))
    for (const auto& run : fs::directory_iterator(hw.path()))
      for (const auto& f : fs::recursive_directory_iterator(run.path()))
        if (f.is_regular_file()) out.push_back(fs::relative(f.path(), run.path()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

app::UiCommand ui_command(const std::string& name) {
  if (name == "accept") return app::cmd::AcceptCalibration{};
  if (name == "start") return app::cmd::StartDetection{};
  if (name == "stop") return app::cmd::StopDetection{};
  if (name == "calibrate") return app::cmd::StartCalibration{};
  ADD_FAILURE() << "unknown ui step " << name;
  return app::cmd::Quit{};
}

Phase phase_named(const std::string& name) {
  for (Phase p : {Phase::Starting, Phase::Setup, Phase::Ready, Phase::Calibrating, Phase::Review, Phase::Playing})
    if (name == phase_enum_name(p)) return p;
  ADD_FAILURE() << "unknown phase " << name;
  return Phase::Starting;
}

void run_case(const fs::path& file) {
  SCOPED_TRACE(file.filename().string());
  const json c = json::parse(arwk::testing::read_file(file));
  const json& given = c["given"];
  const json& expect = c["expect"];
  TempDataDir data;
  FakeSessionCore& core = FakeSessionCore::bind();
  static std::atomic<double> clock;  // outlives a report thread that was slow to end
  clock.store(500.0);
  app_clock::set_steady_clock_for_test([] { return clock.load(); });
  auto started = Controller::start(std::nullopt, std::make_shared<app::PreviewFrame>());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started));
  auto ctl = std::move(std::get<std::unique_ptr<Controller>>(started));
  // The cloud thread ends; the replies stay in a channel of the test's own.
  ASSERT_TRUE(cloud::stop(ctl->cloud, std::chrono::seconds(5)));
  auto replies = std::make_shared<cloud::CommandChannel>();
  ctl->cloud.commands = std::make_shared<cloud::CommandSender>(replies);
  ctl->camera_state = CameraState::Open;
  const json size = c["given"].value("image_size", json::array({1280, 720}));
  ctl->camera_info = {{"index", 0}, {"width", size[0]}, {"height", size[1]}, {"controls", json::object()}};
  ctl->logged_in = true;  // keeps the camera wanted
  ctl->cloud_snapshot.status = "Nicht angemeldet";
  {
    std::lock_guard<std::mutex> l(ctl->cloud.state->mutex);
    ctl->cloud.state->status = "Nicht angemeldet";
  }
  if (given.value("calibrated", false))
    ctl->settings.calibration = settings::Calibration{.board_to_image = given.value("matrix", json::parse("[[1,0,640],[0,1,360],[0,0,1]]")), .width = 1280, .height = 720};
  if (given.contains("phase")) ctl->phase = phase_named(given["phase"]);
  if (given.value("reports", false)) ctl->reports.set_enabled(true);
  const std::string owner = "u1";
  if (given.value("context", false)) {
    std::lock_guard<std::mutex> l(ctl->cloud.state->mutex);
    ctl->cloud.state->transport_context = cloud::TransportContext{owner, ctl->settings.hardware_id, "g1", "t1", clock.load()};
  }
  if (given.contains("consent")) ctl->settings.diagnostics_consent = given["consent"].get<bool>();
  if (given.value("settings_blocked", false)) fs::create_directory(data.path() / "settings.json.part");
  const std::string hardware_id = ctl->settings.hardware_id;
  const std::size_t commands_before = [&] {
    std::lock_guard<std::mutex> l(core.mu);
    return core.commands.size();
  }();

  for (const json& step : c["steps"]) {
    if (step.contains("board")) {
      // One command, or several queued in the same tick.
      const json list = step["board"][0].is_array() ? step["board"] : json::array({step["board"]});
      std::lock_guard<std::mutex> l(ctl->cloud.state->mutex);
      for (const json& b : list) ctl->cloud.state->board_commands.push_back({b[0], b[1]});
    } else if (step.contains("remote")) {
      std::lock_guard<std::mutex> l(ctl->cloud.state->mutex);
      ctl->cloud.state->remote_settings.push_back({step["remote"][0], step["remote"][1]});
    } else if (step.contains("event")) {
      std::lock_guard<std::mutex> l(core.mu);
      core.events.push_back(step["event"].dump());
    } else if (step.contains("ui")) {
      ctl->handle_ui_command(ui_command(step["ui"]));
    } else if (step.contains("advance_s")) {
      clock.store(clock.load() + step["advance_s"].get<double>());
    }
    ctl->tick();
  }

  if (expect.contains("phase")) {
    EXPECT_STREQ(phase_enum_name(ctl->phase), expect["phase"].get<std::string>().c_str());
  }
  if (expect.contains("status")) {
    EXPECT_EQ(ctl->status, expect["status"]);
  }
  if (expect.contains("status_prefix")) {
    EXPECT_EQ(ctl->status.rfind(expect["status_prefix"].get<std::string>(), 0), 0u) << ctl->status;
  }
  if (expect.contains("alert")) {
    EXPECT_EQ(ctl->status_alert, expect["alert"]);
  }
  if (expect.contains("hint")) {
    EXPECT_EQ(ctl->hint, expect["hint"]);
  }
  if (expect.contains("armed")) {
    EXPECT_EQ(ctl->armed, expect["armed"]);
  }
  if (expect.contains("reports_enabled")) {
    EXPECT_EQ(ctl->reports.enabled(), expect["reports_enabled"]);
  }
  if (expect.contains("core_commands")) {
    json sent = json::array();
    std::lock_guard<std::mutex> l(core.mu);
    for (std::size_t i = commands_before; i < core.commands.size(); ++i) sent.push_back(core.commands[i].value("cmd", ""));
    EXPECT_EQ(sent, expect["core_commands"]);
  }
  if (expect.contains("nowhere")) {
    const std::string word = expect["nowhere"];
    EXPECT_EQ(ctl->status.find(word), std::string::npos) << ctl->status;
    EXPECT_EQ(ctl->hint.find(word), std::string::npos) << ctl->hint;
  }
  // Every board command is answered: exactly the replies listed, in order.
  const auto got = drain(*replies);
  const json want_replies = expect.value("board_replies", json::array());
  ASSERT_EQ(got.size(), want_replies.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want_replies[i]["id"]);
    EXPECT_EQ(got[i].action, want_replies[i]["action"]);
    EXPECT_EQ(got[i].completed, want_replies[i]["completed"]);
    EXPECT_EQ(got[i].message, want_replies[i]["message"]);
  }
  EXPECT_FALSE(ctl->pending_board_command.has_value() && !want_replies.empty() &&
               ctl->pending_board_command->request_id == want_replies.back()["id"]);

  // Dropping the controller drops the report writer, which writes the open rounds.
  ctl.reset();
  app_clock::set_steady_clock_for_test({});
  const json want_files = expect.value("report_files", json::array());
  EXPECT_EQ(json(report_files(data.path())), want_files);
  if (expect.contains("step_lines")) {
    // Lines of each round folder's steps.jsonl: one a step with a snapshot.
    for (const auto& [round, lines] : expect["step_lines"].items()) {
      std::string text;
      for (const auto& hw : fs::directory_iterator(data.path() / "report-outbox"))
        for (const auto& run : fs::directory_iterator(hw.path()))
          text += arwk::testing::read_file(run.path() / round / "steps.jsonl");
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lines.get<long>()) << round;
    }
  }

  if (expect.contains("settings")) {
    const json saved = json::parse(arwk::testing::read_file(data.path() / "settings.json"), nullptr, false);
    const json& s = expect["settings"];
    if (s.contains("calibration")) {
      const json cal = saved.is_object() ? saved.value("calibration", json()) : json();
      if (s["calibration"].is_null()) {
        EXPECT_TRUE(cal.is_null()) << cal;
      }
      else EXPECT_EQ(cal.is_object() ? cal.value("board_to_image", json()) : json(), s["calibration"]);
    }
    if (s.contains("setup_check")) {
      EXPECT_EQ(saved.is_object() && saved.value("setup_check", json()).is_object(), s["setup_check"].get<bool>());
    }
    if (s.contains("miss_radius_mm")) {
      EXPECT_EQ(saved.is_object() ? saved.value("miss_radius_mm", json()) : json(), s["miss_radius_mm"]);
    }
  }
  if (expect.contains("outbox")) {
    auto box = outbox::Outbox::open(data.path() / "outbox.sqlite");
    ASSERT_TRUE(box);
    json rows = json::array();
    for (;;) {
      auto next = box.value()->next_pending(owner, hardware_id);
      ASSERT_TRUE(next);
      if (!next.value()) break;
      const json& m = next.value()->message;
      EXPECT_EQ(m["gameSessionId"], "g1");
      EXPECT_EQ(m["turnId"], "t1");
      const json& d = m["data"];
      // The sequence is part of the transport id: 1 for a throw and a take-out start, 2 for its finish.
      const std::string event_id = next.value()->kind == "arwk.takeout" ? d.value("takeoutId", "") : d.value("engineId", "");
      json sequence;
      for (std::uint32_t n : {1u, 2u})
        if (protocol::transport_id(owner, hardware_id, event_id, n, next.value()->kind) == next.value()->transport_id) sequence = n;
      rows.push_back({next.value()->kind, d.contains("segment") ? d["segment"] : d.value("event", json()), sequence});
      ASSERT_TRUE(box.value()->ack(next.value()->transport_id, "applied"));
    }
    EXPECT_EQ(rows, expect["outbox"]);
  }
}

TEST(ControllerEventFiles, EachFileGivesItsExpectedOutcome) {
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(kCases))
    if (f.path().extension() == ".json") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 22u);
  for (const auto& f : files) run_case(f);
}

}  // namespace
}  // namespace arwk::controller
