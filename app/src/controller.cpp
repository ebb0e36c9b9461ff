#include "controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app_clock.h"
#include "app_log.h"
#include "core_api.h"
#include "core_calls.h"
#include "data_dir.h"
#include "outbox.h"
#include "saturating.h"
#include "session_file.h"
#include "text_format.h"
#include "unicode_text.h"

namespace arwk::controller {

namespace {

double now() { return app_clock::steady_seconds(); }

// A dropped controller waits this long, in all, for the cloud and update threads, so that none is
// left inside the TLS library or the log while the program ends; the report thread's wait
// follows, inside the shutdown's 3 s.
constexpr auto kThreadEndWait = std::chrono::milliseconds(1000);

}  // namespace

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::Starting: return "starting";
    case Phase::Setup: return "setup";
    case Phase::Ready: return "ready";
    case Phase::Calibrating: return "calibrating";
    case Phase::Review: return "review";
    case Phase::Playing: return "playing";
  }
  return "starting";
}

const char* phase_enum_name(Phase phase) {
  switch (phase) {
    case Phase::Starting: return "Starting";
    case Phase::Setup: return "Setup";
    case Phase::Ready: return "Ready";
    case Phase::Calibrating: return "Calibrating";
    case Phase::Review: return "Review";
    case Phase::Playing: return "Playing";
  }
  return "Starting";
}

const char* camera_state_name(CameraState state) {
  switch (state) {
    case CameraState::Closed: return "Closed";
    case CameraState::Opening: return "Opening";
    case CameraState::Open: return "Open";
    case CameraState::Failed: return "Failed";
  }
  return "Closed";
}

bool dev_switch_on() {
  const char* v = std::getenv("ARWK_DEV");
  return v && std::strcmp(v, "1") == 0;
}

std::int64_t round_i64(double v) {
  if (std::isnan(v)) return 0;
  return saturate_cast<std::int64_t>(std::round(v));
}

std::variant<std::unique_ptr<Controller>, std::string> Controller::start(
    const std::optional<nlohmann::json>& test_sources, std::shared_ptr<app::PreviewFrame> preview) {
  settings::Settings loaded = settings::load_settings();
  auto session = core::CoreSession::adopt(core::api().create());
  if (!session) return std::string("Erkennung konnte nicht gestartet werden");
  const auto data_dir = settings::app_data_dir();
  auto opened = outbox::Outbox::open(data_dir / "outbox.sqlite");
  if (!opened) return opened.error();  // the session's only holder goes here
  std::shared_ptr<outbox::Outbox> box = opened.value();

  auto [tx, rx] = app::make_channel<CameraOpenMessage>();
  cloud::CloudClient cloud_client = cloud::start(loaded.hardware_id, box, *session);
  reports::ReportWriter writer =
      reports::start_writer(data_dir / "report-outbox", loaded.hardware_id, cloud::session_token_provider(cloud_client));
  writer.set_enabled(loaded.diagnostics_consent.value_or(false) && loaded.diagnostics_upload);
  std::unique_ptr<Controller> c(
      new Controller(*session, std::move(cloud_client), std::move(writer), std::move(tx), std::move(rx)));
  c->camera_open_gate = std::make_shared<CameraOpenGate>();
  c->logged_in = settings::read_session().has_value();
  const double t = now();
  c->last_event_at = c->last_health_at = c->last_preview_at = c->phase_started_at = t;
  c->round = Round::make();
  c->update = std::make_shared<updater::UpdateState>();
  c->test_sources = test_sources;
  c->preview = std::move(preview);
  c->settings = std::move(loaded);
  c->view_.login_busy = c->logged_in;
  return c;
}

Controller::~Controller() {
  using std::chrono::steady_clock;
  const steady_clock::time_point until = steady_clock::now() + kThreadEndWait;
  // The cloud thread is told first, so that it ends while the update threads are waited for.
  if (cloud.commands) cloud.commands->channel()->close_sending();
  if (update) (void)updater::wait_for_threads(*update, kThreadEndWait);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now());
  if (cloud.commands && cloud.thread_done) (void)cloud::stop(cloud, std::max(left, std::chrono::milliseconds(0)));
}

void Controller::save() { (void)settings::save_settings(settings); }

void Controller::set_status(const std::string& text, bool alert) {
  status = text;
  status_alert = alert;
}

void Controller::set_alert_status(std::string text) {
  status = std::move(text);
  status_alert = true;
}

void Controller::disarm() {
  armed = false;
  core::command(core, {{"cmd", "disarm"}});
  registration.reset();
  if (phase == Phase::Playing) {
    phase = Phase::Ready;
    set_status("Gestoppt.", false);
  }
}

bool Controller::camera_wanted() const {
  if (test_sources && dev_switch_on()) return true;
  if (cloud_snapshot.signed_in) return true;
  if (logged_in) return !cloud_snapshot.session_lost;
  return false;
}

double Controller::frame_age_ms() const { return core::api().frame_age_ms(core.handle()); }

app::DevStatus Controller::dev_status() const {
  app::DevStatus d;
  d.camera_state = camera_state_name(camera_state);
  d.phase = phase_enum_name(phase);
  d.steps = step_events;
  d.events = events_handled;
  d.step_frame = step_frame;
  if (last_camera_activity) d.frame_age_ms = static_cast<std::uint64_t>(std::max(0.0, (now() - *last_camera_activity) * 1000.0));
  d.lock_at = lock_deadline.has_value();
  d.status = status;
  d.bad = bad_event_text;
  return d;
}

void Controller::handle_ui_command(app::UiCommand command) {
  using namespace app::cmd;
  if (handle_detection_command(command)) return;
  std::visit(
      [this](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Login>) {
          pending_login = std::make_pair(c.user, Secret(c.password));
          view_.login_busy = true;
          cloud::login(cloud, c.user, Secret(std::move(c.password)), false);
        } else if constexpr (std::is_same_v<T, Logout>) {
          cloud::logout(cloud);
          logged_in = false;
          close_camera();
          view_.page_request_serial += 1;
          view_.requested_page = 0;
        } else if constexpr (std::is_same_v<T, CameraChoice>) {
          if (c.camera < cameras.size()) {
            const auto& cam = cameras[c.camera];
            const auto name = cam.is_object() ? cam.value("name", nlohmann::json()) : nlohmann::json();
            settings.camera_name = name.is_string() ? std::string(trim_unicode(name.template get<std::string>())) : "";
            const auto index = cam.is_object() ? cam.value("index", nlohmann::json()) : nlohmann::json();
            settings.camera_index = index.is_number_integer() ? saturate_cast<std::int32_t>(index.template get<std::int64_t>()) : 0;
          }
          if (c.resolution == 0) settings.width = 1280, settings.height = 720;
          else if (c.resolution == 1) settings.width = 1920, settings.height = 1080;
          else settings.width = 640, settings.height = 480;
          settings.rotation = c.rotation * 90;
          settings.zoom.reset();
          settings.focus.reset();
          settings.exposure.reset();
          settings.digital_zoom = 1.0;
          save();
          camera_retries = 0;
          close_camera();
          open_camera();
        } else if constexpr (std::is_same_v<T, RescanCameras>) {
          camera_retries = 0;
          close_camera();
          open_camera();
        } else if constexpr (std::is_same_v<T, SetExposure>) {
          set_exposure(true, c.value);
        } else if constexpr (std::is_same_v<T, SetAutoExposure>) {
          float value = -6.0f;
          if (auto e = camera_control("exposure"); e && e->contains("value") && (*e)["value"].is_number())
            value = (*e)["value"].template get<float>();
          set_exposure(!c.on, value);
        } else if constexpr (std::is_same_v<T, ReadjustExposure>) {
          if (camera_state == CameraState::Open) {
            readjust_exposure(false);
            set_status("Belichtung wird neu eingestellt …", false);
          }
        } else if constexpr (std::is_same_v<T, SetDiagnosticsUpload>) {
          set_diagnostics(c.on);
        } else if constexpr (std::is_same_v<T, SetRecording>) {
          set_recording(c.on);
        } else if constexpr (std::is_same_v<T, CheckForUpdates>) {
          if (auto token = cloud::session_token(cloud)) {
            last_update_check = now();
            updater::start_check(update, *token);
          }
        } else if constexpr (std::is_same_v<T, InstallUpdate>) {
          start_update_download();
        } else if constexpr (std::is_same_v<T, AnswerDialog>) {
          answer_dialog(c.accepted);
        } else if constexpr (std::is_same_v<T, PageChanged>) {
          page = c.page < 0 ? 0u : static_cast<std::uint32_t>(c.page);
          board_view = c.flag;
        } else if constexpr (std::is_same_v<T, Quit>) {
        } else {
          const std::string name = typeid(T).name();
          bool seen = false;
          for (const auto& n : unhandled_logged_) seen = seen || n == name;
          if (!seen) {
            unhandled_logged_.push_back(name);
            app::log_line(fmt("ui command not handled yet: {}", app::UiCommand(c).index()));
          }
        }
      },
      command);
}

}  // namespace arwk::controller

namespace arwk::app {

std::variant<std::unique_ptr<WorkerController>, std::string> start_session_controller(
    const std::optional<nlohmann::json>& test_sources, std::shared_ptr<PreviewFrame> preview) {
  auto started = controller::Controller::start(test_sources, std::move(preview));
  if (auto* e = std::get_if<std::string>(&started)) return *e;
  return std::unique_ptr<WorkerController>(std::move(std::get<std::unique_ptr<controller::Controller>>(started)));
}

}  // namespace arwk::app
