#pragma once
// The UI side of the hand-over: every 16 ms the newest view snapshot and camera preview
// go into the root window's properties, taking the two locks only when they are free.
#include <memory>
#include <optional>
#include <thread>

#include "channel.h"
#include "main_window_binding.h"
#include "ui_command.h"
#include "view_state.h"

namespace arwk::app {

// A weak handle of the root that yields it only on the thread that made it.
class UiWeak {
 public:
  UiWeak() = default;
  explicit UiWeak(const ui::ComponentRc& root) : weak_(root), thread_(std::this_thread::get_id()) {}
  ui::ComponentRc lock() const {
    if (std::this_thread::get_id() != thread_) return {};
    return weak_.lock();
  }

 private:
  ui::ComponentWeak weak_;
  std::thread::id thread_;
};

struct UiSideState {
  std::optional<ViewState> last_applied;
  int last_page = -1;
  bool last_page_flag = false;
  std::optional<std::uint64_t> last_preview_serial = 0;  // none once the image was cleared
  std::uint64_t last_version = 0;
};

struct UiTimer {
  Sender<UiCommand> commands;
  UiWeak window;
  std::shared_ptr<ViewStateSlot> slot;
  std::shared_ptr<PreviewFrame> preview;
  UiSideState side;

  // The timer body (apply_view_state).
  void apply_view_state();
};

// Row builders for the root's list models.
std::vector<ui::TurnDart> turn_dart_rows(const std::vector<TurnDartView>& darts);
std::vector<ui::SetupCheckLine> setup_check_rows(const std::vector<SetupCheckLine>& lines);
std::vector<ui::ManualPoint> calibration_point_rows(const std::vector<std::pair<float, float>>& points);

// Writes the window's pixels as u32 LE width, u32 LE height, RGBA rows; false on failure.
bool write_window_snapshot(ui::MainWindow& window, const std::string& path);

}  // namespace arwk::app
