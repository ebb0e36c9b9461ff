// Capture threads against the lifetime of their session: tight open/close/destroy loops
// (run under ThreadSanitizer and AddressSanitizer), and a thread stuck in its open that
// outlives the session it was started for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core/utility.hpp>

#include "capture_fixture.h"

namespace {

using namespace capture_test;
using CaptureLifetime = CaptureSession;

TEST_F(CaptureLifetime, OpenCloseDestroyLoopIsClean) {
  TempDir dir("loop");
  const json images = grey_images(dir.path, {10, 200});
  for (int i = 0; i < 100; ++i) {
    session = std::make_unique<arwk::Session>(scripted::api());
    const json reply = camera({{"op", "open"}, {"images", images}, {"fps", 200}, {"hold_s", 0.01}, {"loop", true}});
    ASSERT_EQ(reply["ok"], true) << i << reply;
    if (i % 2 == 0) wait_for_frame(2);
    if (i % 3 != 0) {
      EXPECT_EQ(camera({{"op", "close"}}), (json{{"ok", true}}));
    }
    if (i % 5 == 0) {
      EXPECT_EQ(camera({{"op", "open"}, {"images", images}})["ok"], true);  // an open replaces the open
    }
    session.reset();  // destruction closes what is still open
  }
}

TEST_F(CaptureLifetime, OpenThatTimesOutLeavesAThreadThatNeverTouchesTheFreedSession) {
  TempDir dir("fifo");
  const std::string fifo = (dir.path / "stuck.avi").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  use_clock(100.0);  // the 12-s open wait and the 3-s close wait pass quickly
  // Opening a pipe with no writer blocks inside the video library, as a stuck driver call does.
  EXPECT_EQ(camera({{"op", "open"}, {"file", fifo}}), (json{{"ok", false}, {"error", "CAMERA_OPEN_TIMEOUT"}}));
  EXPECT_EQ(camera({{"op", "info"}}), (json{{"ok", false}, {"open", false}, {"error", "NO_CAMERA"}}));
  const std::shared_ptr<std::atomic<bool>> done = session->capture_done;
  EXPECT_FALSE(done->load());
  session.reset();

  // The pipe gets a writer that sends no video: the late open fails and the thread ends.
  int writer = -1;
  const auto reader_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < reader_deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no reader yet
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "not a video", 11), 11);
  ::close(writer);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done->load());
}

// The engine runs OpenCV on one thread; a session settles that before its threads run, so
// that no later engine call changes the thread pool under a capture thread's parallel loop.
TEST_F(CaptureLifetime, ASessionSettlesOpenCvsThreadsBeforeItsThreadsRun) {
  const int before = cv::getNumThreads();
  session.reset();
  cv::setNumThreads(4);
  session = std::make_unique<arwk::Session>(scripted::api());
  EXPECT_EQ(cv::getNumThreads(), 1);
  cv::setNumThreads(before);
}

}  // namespace
