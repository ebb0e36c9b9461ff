#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

// The dart's change breaks into pieces where a barrel or shaft crosses a bed of its colour,
// and the fitted axis of one piece (most often the flight) can end far from the tip. The
// pieces of the change that lie on one line with the piece at the decision's point are one
// dart, but none beyond a gap across the dart's shadow (`shadow`, may be empty). The tip is
// the end of that line away from the flight (the clearly wider end), else the end the
// decision's line vote points to, followed on along the colour change of the
// frame (at the reference's exposure through `gain`). When that end lies a few pixels
// beyond the decision's point in the tip direction, or the decision's point lay at the
// flight's end, the decision moves there (point and field), recorded as "whole_dart".
// With no line vote at the point, a vote whose tip lies behind it on the vote's axis, within a
// gap between pieces, stands for one: the eyes stopped on the near end of the barrel's piece
// ahead of a line on the flight alone ("past_line_tip_px"; path
// MONO_WHOLE_DART_POINT_PAST_A_LINES_TIP).
// When that does not move it (or no line vote made the point), a point at the flight's end
// is taken along the line through its piece and any other that holds the most of the
// change, to the narrow end, never against the tip direction of a line vote at the point
// ("from_flight_end"; path MONO_WHOLE_DART_FROM_FLIGHT_END).
// Without a line vote there, that move is taken only away from the board normal's image point
// `image_normal` (all zero: unknown), toward which a dart's flight stands out.
// A steel point or barrel over a bed of its grey leaves a long gap before the tip: from the
// end reached (or from the decision's point when it lay at the narrow end, the widths telling
// which), a thin piece in line beyond one gap (mono_piece_reach_px, up to a fifth of the
// board's image height) is followed on to its end ("point_past_gap_px"; path
// MONO_WHOLE_DART_POINT_PAST_A_GAP).
// From the flight's end, a piece nearly all within a wire's width and a pixel and a half of a
// wire, in line beyond the tip of a line vote, is the wire's change: it joins no chain and that
// search skips it ("wire_pieces"; path MONO_WHOLE_DART_WIRE_EDGE_IN_PIXELS). A point on the
// wide end's piece, or on one just ahead of its front, is at the flight's end when the chain
// goes on past the point's piece ("at_flight_front"; path MONO_FLIGHT_END_AT_THE_FLIGHTS_FRONT).
// `doubtful` as for mono_tip_walk. Returns whether the decision moved.
bool mono_tip_of_whole_dart(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                            const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                            const Matrix3& board_to_image, const cv::Mat& doubtful = cv::Mat(),
                            const Vector3& image_normal = {});

// A point consensus with no line vote that lies on a blob of the change reaching well on
// toward the way a dart stands out (away from the board normal's image point `image_normal`)
// lies on the flight's wing: the tip is that blob's farthest pixel that way. Moves the
// decision there (point and field), recorded as "blob_ahead"; returns whether it moved.
bool mono_tip_ahead_on_the_blob(json& decision, const json& view, const cv::Mat& change,
                                const Matrix3& board_to_image, const Vector3& image_normal);

// A point consensus on the board with no line vote, on the flight's piece of the change (half
// as large as its largest at least, and about as wide as long): a dart with a dark barrel over
// a dark bed, or one whose barrel an earlier dart's pixels hide, leaves its steel point a small
// piece apart. Of the pieces within reach that lie ahead of the point, away from the board
// normal's image point, and are no shadow's rim, the one reaching farthest that way holds the
// tip at its pixel farthest from the point. Moves the decision there, recorded as
// "piece_ahead"; returns whether it moved.
bool mono_tip_on_piece_ahead(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                             const Matrix3& board_to_image, const Vector3& image_normal);

}  // namespace arwk
