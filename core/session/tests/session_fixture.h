#pragma once

// A session on the scripted engine, with helpers to wait for the worker's events.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_engine.h"
#include "session/event_queue.h"
#include "session/session.h"
#include "session/worker.h"

class ScriptedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::reset();
    session = std::make_unique<arwk::Session>(scripted::api());
  }
  void TearDown() override {
    scripted::set_hold(false);
    session.reset();
  }

  void command(const std::string& text) { arwk::queue_command(*session, arwk::parse_request(text.c_str())); }

  // The next event, waiting for the worker to post it.
  std::string next_event() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto event = arwk::take_event(*session)) return *event;
      std::this_thread::yield();
    }
    return "<timeout>";
  }

  nlohmann::json next_json() { return nlohmann::json::parse(next_event()); }

  // Waits until the queue holds `count` events.
  bool wait_for_queued(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(session->event_mutex);
        if (session->events.size() >= count) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

  // Hands the worker one frame and returns its step event.
  nlohmann::json step(const cv::Mat& frame, double time, std::uint64_t number) {
    arwk::publish_pending_frame(*session, frame, time, number);
    return next_json();
  }

  std::unique_ptr<arwk::Session> session;
};

inline cv::Mat bgr_frame(int width = 64, int height = 48) { return cv::Mat(height, width, CV_8UC3, cv::Scalar(20, 40, 60)); }
