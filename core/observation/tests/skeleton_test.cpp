#include "observation/skeleton.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

TEST(Skeleton, ThinsABarToItsMiddleAndKeepsLines) {
  cv::Mat bar = cv::Mat::zeros(40, 100, CV_8UC1);
  cv::rectangle(bar, cv::Rect(10, 15, 80, 7), cv::Scalar(255), cv::FILLED);  // rows 15..21
  const cv::Mat skeleton = arwk::morphological_skeleton(bar);
  EXPECT_EQ(skeleton.size(), bar.size());
  EXPECT_EQ(skeleton.type(), CV_8UC1);
  // Interior columns keep only the middle row.
  for (int x = 20; x < 80; ++x) {
    EXPECT_EQ(cv::countNonZero(skeleton.col(x)), 1) << x;
    EXPECT_EQ(skeleton.at<uchar>(18, x), 255) << x;
  }
  cv::Mat outside;
  cv::bitwise_and(skeleton, ~bar, outside);
  EXPECT_EQ(cv::countNonZero(outside), 0);

  // A one-pixel line is its own skeleton; a mask touching the border erodes from it too.
  cv::Mat line = cv::Mat::zeros(30, 30, CV_8UC1);
  cv::line(line, {0, 0}, {29, 29}, cv::Scalar(255));
  EXPECT_EQ(cv::countNonZero(arwk::morphological_skeleton(line) != line), 0);
  const cv::Mat full(9, 9, CV_8UC1, cv::Scalar(255));
  const cv::Mat full_skeleton = arwk::morphological_skeleton(full);
  EXPECT_EQ(full_skeleton.at<uchar>(4, 4), 255);
  EXPECT_EQ(full_skeleton.at<uchar>(0, 0), 0);
  EXPECT_EQ(cv::countNonZero(arwk::morphological_skeleton(cv::Mat::zeros(5, 5, CV_8UC1))), 0);
}
