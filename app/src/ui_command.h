#pragma once
// The message that the UI thread sends to the worker for each user action.
#include <cstdint>
#include <string>
#include <variant>

namespace arwk::app {

namespace cmd {
struct Login {
  std::string user;      // trimmed, never empty
  std::string password;  // as typed, never empty
};
struct Logout {};
struct ImageClicked {
  float x = 0, y = 0;  // fractions of the camera image
};
struct StartDetection {};
struct StopDetection {};
struct RestartDetection {};
struct StartCalibration {};
struct AcceptCalibration {};
struct CameraChoice {
  std::uint64_t camera = 0;
  std::uint64_t resolution = 0;
  std::int32_t rotation = 0;  // 0..3
};
struct RescanCameras {};
struct SetOpticalZoom {
  float value = 0;
};
struct SetDigitalZoom {
  float value = 0;
};
struct SetDenoise {
  bool on = false;
};
struct SetExposure {
  float value = 0;
};
struct SetAutoExposure {
  bool on = false;
};
struct SetFocus {
  float value = 0;
};
struct SetAutofocus {
  bool on = false;
};
struct ReadjustExposure {};
struct OpenDriverSettings {};
struct SetDiagnosticsUpload {
  bool on = false;
};
struct SetRecording {
  bool on = false;
};
struct SetSurround {
  bool on = false;
};
struct CheckForUpdates {};
struct InstallUpdate {};
struct AnswerDialog {
  bool accepted = false;
};
struct StartManualCalibration {};
struct PlaceManualPoint {
  std::uint64_t index = 0;
  float x = 0, y = 0;  // fractions of the camera image
};
struct DragManualPoint {
  std::uint64_t index = 0;
  float dx = 0, dy = 0;  // camera pixels
};
struct AcceptManualCalibration {};
struct CancelManualCalibration {};
struct PageChanged {
  std::int32_t page = 0;
  bool flag = false;
};
struct Quit {};
}  // namespace cmd

// Login, then the kinds numbered 0 to 30 in their declared order.
using UiCommand =
    std::variant<cmd::Login, cmd::Logout, cmd::ImageClicked, cmd::StartDetection, cmd::StopDetection,
                 cmd::RestartDetection, cmd::StartCalibration, cmd::AcceptCalibration, cmd::CameraChoice,
                 cmd::RescanCameras, cmd::SetOpticalZoom, cmd::SetDigitalZoom, cmd::SetDenoise, cmd::SetExposure,
                 cmd::SetAutoExposure, cmd::SetFocus, cmd::SetAutofocus, cmd::ReadjustExposure,
                 cmd::OpenDriverSettings, cmd::SetDiagnosticsUpload, cmd::SetRecording, cmd::SetSurround,
                 cmd::CheckForUpdates, cmd::InstallUpdate, cmd::AnswerDialog, cmd::StartManualCalibration,
                 cmd::PlaceManualPoint, cmd::DragManualPoint, cmd::AcceptManualCalibration,
                 cmd::CancelManualCalibration, cmd::PageChanged, cmd::Quit>;

}  // namespace arwk::app
