#pragma once

// A parallel loop over a range of rows or frames.

#include <opencv2/core/utility.hpp>

#if defined(__SANITIZE_THREAD__)
#define ARWK_SCENE_SERIAL_LOOPS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ARWK_SCENE_SERIAL_LOOPS 1
#endif
#endif

namespace arwk::scene::detail {

// OpenCV runs the loop on TBB's threads. Under ThreadSanitizer it runs on the calling thread:
// TBB is not instrumented, so its hand-over of the work would look like a race on every pixel.
template <class Body>
void parallel_loop(const cv::Range& range, const Body& body) {
#ifdef ARWK_SCENE_SERIAL_LOOPS
  body(range);
#else
  cv::parallel_for_(range, body);
#endif
}

}  // namespace arwk::scene::detail
