#pragma once

#include "engine/state.h"
#include "engines/engine_clock.h"
#include "observation/masks.h"

namespace arwk {

// The working values of one observe step that reach its event phase.
struct MonoStepFrame {
  const cv::Mat& image;  // the request's colour frame (shared, not copied)
  double time;           // request time, s
  json prev_weak;        // pending_weak as the step found it
  cv::Mat gray;          // the frame in gray
  cv::Mat norm_last;     // gray at the brightness of last_gray
  cv::Mat norm_empty;    // gray at the brightness of empty_gray
  cv::Mat event_change;  // change against last_gray inside the miss zone
  cv::Mat board_change;  // change against empty_gray inside the miss zone
  Masks masks;           // board_change split against the darts' pixels, tolerance 3 px
  int scale_px = 1;      // 160 px of a 400-px board circle, in this view
  StageTimer timer;      // "stages_ms" of the step
  json camera_guard;     // the board tracking record of this frame
};

// Event phase of the observe step on a board that is not quiet: hidden-dart reveal,
// removals and take-out, then the new-dart evaluation. Writes exactly one reply.
void mono_observe_event(OneCameraState& state, json& reply, MonoStepFrame& frame);

// The frame becomes the empty board: reference, background and the guard's corners; what
// a take-out left is forgotten.
void mono_retake_empty_board(OneCameraState& state, const MonoStepFrame& frame);

// A dart that hid behind the round's darts and shows once some of them are pulled out:
// the single-view dart point's result for it, or null when none is revealed.
json mono_reveal_hidden_dart(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                             const cv::Mat& norm_empty, const cv::Mat& norm_last);

}  // namespace arwk
