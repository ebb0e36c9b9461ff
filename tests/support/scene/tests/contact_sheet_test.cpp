#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "scene/scene.h"

namespace as = arwk::scene;

// Writes one single-camera and one three-camera scene for looking at by eye.
TEST(SceneContactSheet, WritesSingleAndRigScenes) {
  as::SequenceOptions one;
  as::Scene single(as::make_sequence("darts", one));
  as::SequenceOptions three;
  three.cameras = 3;
  as::Scene rig(as::make_sequence("darts", three));
  const int frame = 70;  // all three darts in the board
  ASSERT_EQ(single.darts_on_board(frame).size(), 3u);
  std::vector<cv::Mat> frames{single.render(frame, 0), single.render(frame + 30, 0), single.render(frame + 40, 0)};
  for (int c = 0; c < 3; ++c) frames.push_back(rig.render(frame, c));
  cv::Mat sheet = as::contact_sheet(frames, 3, 640);
  std::filesystem::create_directories(ARWK_TEST_OUTPUT_DIR);
  std::string path = std::string(ARWK_TEST_OUTPUT_DIR) + "/scene_contact_sheet.png";
  ASSERT_TRUE(cv::imwrite(path, sheet));
  EXPECT_GT(sheet.cols, 1900);
}
