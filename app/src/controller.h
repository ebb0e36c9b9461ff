#pragma once
// The session controller: the worker thread's one state machine between the window, the
// detection core, the cloud link and the report writer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel.h"
#include "cloud.h"
#include "core_session.h"
#include "matrix3.h"
#include "report_writer.h"
#include "round.h"
#include "secret.h"
#include "settings.h"
#include "setup_check.h"
#include "updater.h"
#include "worker_controller.h"

namespace arwk::controller {

enum class CameraState : std::uint8_t { Closed = 0, Opening = 1, Open = 2, Failed = 3 };
enum class Phase : std::uint8_t { Starting = 0, Setup = 1, Ready = 2, Calibrating = 3, Review = 4, Playing = 5 };
using DialogKind = std::uint8_t;  // 0 consent, 1 account elsewhere, 2 update, 3 notice
inline constexpr DialogKind kNoDialog = 255;

const char* phase_name(Phase phase);        // "starting" … "playing"
const char* phase_enum_name(Phase phase);   // "Starting" … "Playing"
const char* camera_state_name(CameraState state);  // "Closed" … "Failed"

// What a camera-open thread reports.
struct CameraOpened {
  nlohmann::json cameras;
  nlohmann::json info;
};
struct CameraOpenFailed {
  std::string text;
  nlohmann::json cameras;
};
struct CameraOpenProgress {
  std::string text;
};
using CameraOpenMessage = std::variant<CameraOpened, CameraOpenFailed, CameraOpenProgress>;

// The generation counter that every open and every close raises; a thread whose
// generation is no longer current stops without a report. Whether the newest request is a
// close is kept with it, so that a cancelled open that still succeeded can close the camera.
struct CameraOpenGate {
  std::mutex mutex;  // held for a raise, and by a cancelled thread while it sends its close
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> newest_is_close{false};
};

struct CameraOpenJob {
  CameraOpenJob(app::Sender<CameraOpenMessage> tx, core::CoreSession c) : result_tx(std::move(tx)), core(std::move(c)) {}
  std::optional<std::int64_t> zoom, focus, exposure;
  app::Sender<CameraOpenMessage> result_tx;
  std::string camera_name;
  std::optional<nlohmann::json> test_source;
  std::shared_ptr<CameraOpenGate> gate;
  std::uint64_t my_generation = 0;
  core::CoreSession core;
  double digital_zoom = 1.0;
  std::int64_t powerline = 1;
  std::int32_t camera_index = -1;
  std::uint32_t width = 1280, height = 720;
  std::int32_t rotation = 0;
  std::int32_t denoise = 4;
};

void camera_open_thread(CameraOpenJob job);

// One running exposure search.
struct ExposureSearch {
  std::vector<std::pair<std::string, std::int64_t>> steps;
  std::vector<nlohmann::json> results;
  double next_step_at = 0;
  nlohmann::json baseline;
  std::uint64_t position = 0;
  double target = 120.0;
  bool calibrate_after = false;
  std::uint8_t boost_stage = 0;
};

// Pure helpers.
std::string camera_label(const nlohmann::json& cameras, std::int64_t index);
std::vector<std::string> camera_list_labels(const nlohmann::json& cameras);
std::vector<std::string> camera_display_names(const nlohmann::json& cameras);
std::string exposure_time_label(std::int64_t v);
std::vector<std::pair<std::string, std::int64_t>> exposure_steps(std::int64_t lo, std::int64_t hi);
// The brightness score of a measurement record; none without a numeric mean.
std::optional<double> exposure_score(const nlohmann::json& record, double target);
// The earliest record with the smallest score, or -1.
long best_exposure_record(const std::vector<nlohmann::json>& records, double target);
nlohmann::json preview_marks(const std::vector<RoundDart>& darts);
std::vector<app::TurnDartView> turn_dart_views(const std::vector<RoundDart>& darts);
std::vector<app::SetupCheckLine> setup_check_lines(const std::vector<setup_check::SetupCheckItem>& items);
nlohmann::json items_json(const std::vector<setup_check::SetupCheckItem>& items);
nlohmann::json manual_points_json(const std::vector<std::pair<double, double>>& points);
// Strictly ARWK_DEV == "1".
bool dev_switch_on();
// "a{}-r{}".
std::string round_label(std::uint32_t arm_count, std::int64_t round);
// The status line for one detection result.
std::string result_status_text(const nlohmann::json& result);
// The hint for a calibration answer that found no calibration.
std::string rejection_hint(const std::string& reason);
// The board's state objects for the server.
nlohmann::json board_state_json(const nlohmann::json& last_result, bool armed, Phase phase, bool live);
nlohmann::json cam_state_json(bool open, bool armed, bool live);
// The manual editor's start points for an image of w × h.
std::array<std::pair<double, double>, 4> manual_start_points(std::uint32_t w, std::uint32_t h,
                                                             const std::optional<core::Matrix3>& board_to_image);
// The recording folder for a start at the given local time stamp (YYYYMMDD-HHMMSS).
std::filesystem::path recording_folder(const std::string& stamp);
// The last max_lines lines of a log text, CR before LF dropped, joined by LF.
std::string log_tail(const std::string& text, size_t max_lines);
// Every occurrence of the home folder's path written as "~".
std::string hide_home(std::string text);
// Rounds half away from zero to i64; NaN gives 0, beyond the range saturates.
std::int64_t round_i64(double v);

class Controller : public app::WorkerController {
 public:
  // Controller::start.
  static std::variant<std::unique_ptr<Controller>, std::string> start(
      const std::optional<nlohmann::json>& test_sources, std::shared_ptr<app::PreviewFrame> preview);
  ~Controller() override;

  // WorkerController.
  void handle_ui_command(app::UiCommand command) override;
  void tick() override;
  app::ViewState& view() override { return view_; }
  void request_quit() override { quit_requested = true; }
  void set_recording(bool on) override;
  void close_camera() override;
  std::string tick_phase_text() const override;
  app::DevStatus dev_status() const override;

  void disarm();
  void set_status(const std::string& text, bool alert);
  void set_alert_status(std::string text);
  bool camera_wanted() const;

  // Camera.
  void open_camera();
  std::string camera_display_name() const;
  nlohmann::json camera_stats();
  void apply_camera_message(CameraOpenMessage message);
  void schedule_camera_reopen();
  std::optional<nlohmann::json> camera_control(const std::string& name) const;
  std::optional<std::vector<setup_check::SetupCheckItem>> rate_calibration(const nlohmann::json& result) const;

  // Exposure.
  void readjust_exposure(bool calibrate_after);
  void lock_camera_exposure(bool calibrate_after);
  void regulate_exposure();
  void finish_camera_setup(bool calibrate_after);
  void set_exposure(bool manual, float value);
  void apply_camera_controls(const nlohmann::json& reply);
  void refresh_camera_view();

  // Reports and recording.
  nlohmann::json build_report() const;

  // Detection, calibration and throws.
  void start_detection();
  void start_calibration();
  Status store_calibration(const nlohmann::json& result);
  void check_camera_moved();
  void schedule_zoom_remeasure(const std::string& text);
  void evaluate_throw(const nlohmann::json& result, bool adopted);
  void set_manual_point(std::uint64_t index, double x, double y);
  void check_manual_points();
  void handle_core_event(const std::string& text);

  // Dialogs and replies.
  void show_dialog(DialogKind kind);
  void answer_dialog(bool accepted);
  void set_diagnostics(bool on);
  void start_update_download();
  void reply_board_command(bool ok, const std::string& message);

  // Shared handles.
  core::CoreSession core;
  cloud::CloudClient cloud;
  // Dropping it waits (at most 1.5 s) for the report thread to write the open rounds.
  reports::ReportWriter reports;
  std::shared_ptr<updater::UpdateState> update;
  std::shared_ptr<app::PreviewFrame> preview;
  app::Sender<CameraOpenMessage> camera_open_tx;
  app::Receiver<CameraOpenMessage> camera_open_rx;
  std::shared_ptr<CameraOpenGate> camera_open_gate;
  std::optional<nlohmann::json> test_sources;

  // Settings and persisted state.
  settings::Settings settings;
  bool logged_in = false;
  std::optional<std::pair<std::string, Secret>> pending_login;
  std::string offered_update_version;

  // Camera.
  CameraState camera_state = CameraState::Closed;
  nlohmann::json cameras = nlohmann::json::array();
  nlohmann::json camera_info;
  std::uint32_t camera_retries = 0;
  std::vector<std::uint8_t> preview_buffer;
  std::uint64_t last_preview_frame = 0;
  bool last_preview_board_view = false;
  std::optional<ExposureSearch> exposure_regulator;

  // Calibration and detection.
  Phase phase = Phase::Starting;
  bool armed = false;
  std::optional<nlohmann::json> pending_calibration;
  std::optional<std::array<std::pair<double, double>, 4>> manual_points;
  std::optional<core::Matrix3> manual_homography;
  std::optional<core::Matrix3> registration;
  std::optional<std::vector<setup_check::SetupCheckItem>> setup_items;
  Round round;
  nlohmann::json last_result;
  double last_latency_ms = 0.0;
  std::string last_event_key;
  std::string bad_event_text;
  std::uint64_t step_events = 0, events_handled = 0;
  std::uint64_t step_frame = 0;  // "frame" of the newest step event
  std::uint32_t arm_count = 0;
  std::uint32_t auto_remeasure_failures = 0;
  bool prior_pending = false, zoom_remeasure_pending = false, start_after_remeasure = false,
       start_after_calibration = false;

  // Cloud and board commands.
  cloud::CloudStatus cloud_snapshot;
  std::optional<cloud::BoardCommand> pending_board_command;
  std::optional<cloud::TransportContext> transport_override;
  std::optional<cloud::TransportContext> turn_context;
  std::optional<double> pending_board_since;

  // Reports and recording.
  std::optional<std::filesystem::path> recording;
  bool consent_asked = false;

  // Status and view.
  std::string status = "Kamera wird vorbereitet …";
  bool status_alert = false;
  std::string hint;
  std::string manual_hint;
  std::vector<std::pair<std::string, std::uint64_t>> tick_phases;
  std::uint32_t page = 0;
  bool board_view = false;
  DialogKind pending_dialog = kNoDialog;
  bool quit_requested = false;

  // Timers (monotonic seconds).
  double last_event_at = 0, last_health_at = 0, last_preview_at = 0, phase_started_at = 0;
  std::optional<double> lock_deadline;
  bool lock_then_calibrate = false;
  std::optional<double> last_camera_activity, moved_since, last_prior_at, prior_deadline, calibrate_up_deadline,
      last_update_check, camera_retry_deadline, exposure_adjusted_at;

 private:
  Controller(core::CoreSession c, cloud::CloudClient cl, reports::ReportWriter writer, app::Sender<CameraOpenMessage> tx,
             app::Receiver<CameraOpenMessage> rx)
      : core(std::move(c)),
        cloud(std::move(cl)),
        reports(std::move(writer)),
        camera_open_tx(std::move(tx)),
        camera_open_rx(std::move(rx)) {}
  void end_phase(const char* name);
  void phase_gate();
  void phase_msgs();
  void phase_lock();
  void phase_events();
  void phase_cloud();
  void phase_updates();
  void phase_preview();
  void phase_view();
  void on_arm_event(const nlohmann::json& event);
  void on_step_event(const nlohmann::json& event);
  void on_camera_event(const nlohmann::json& event);
  void on_calibrate_event(const nlohmann::json& event);
  void on_calibrate_prior_event(const nlohmann::json& event);
  bool handle_detection_command(app::UiCommand& command);
  void request_page(std::int32_t page);
  double frame_age_ms() const;
  void save();

  app::ViewState view_;
  std::vector<std::string> unhandled_logged_;
  bool login_attempt_seen_ = false;
};

}  // namespace arwk::controller

namespace arwk::app {
// The worker's start function for the session controller.
std::variant<std::unique_ptr<WorkerController>, std::string> start_session_controller(
    const std::optional<nlohmann::json>& test_sources, std::shared_ptr<PreviewFrame> preview);
}  // namespace arwk::app
