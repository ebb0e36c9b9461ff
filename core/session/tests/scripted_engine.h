/*
 * Keeps all its state in one shared object, because the engine interface consists of plain
 * functions that have no place for test data. A test calls reset(), hands api() to the bridge,
 * chooses answers with set_reply() and reads back requests(). To catch a call midway it sets the
 * hold, starts the call on another thread, uses wait_for_calls() and then releases the hold.
 */
#pragma once

// A scripted stand-in for the engine behind the bridge: records every request and
// answers with a reply chosen by the test; can hold a call until the test releases it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/engine_bridge.h"

namespace scripted {

using json = nlohmann::json;

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<json> requests;
  std::function<json(const json&)> reply = [](const json&) { return json{{"error", "SCRIPTED"}}; };
  bool hold = false;
  // Counts every call entered since the last reset, held or not, and does not go down when a call
  // returns.
  int held_calls = 0;
  std::string reply_text;
  int created = 0;
  int destroyed = 0;
};

inline State& state() {
  static State s;
  return s;
}

inline void reset() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requests.clear();
  s.reply = [](const json&) { return json{{"error", "SCRIPTED"}}; };
  s.hold = false;
  s.held_calls = 0;
  s.created = s.destroyed = 0;
}

// The address only serves as a non-null handle; nothing here reads through it.
inline ArwkEngine* fake_engine() {
  static char token;
  return reinterpret_cast<ArwkEngine*>(&token);
}

inline ArwkEngine* create() {
  std::lock_guard<std::mutex> lock(state().mutex);
  ++state().created;
  return fake_engine();
}
inline ArwkEngine* create_fails() { return nullptr; }

inline const char* call(ArwkEngine*, const char* text) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  json request = json::parse(text);
  s.requests.push_back(request);
  ++s.held_calls;
  s.changed.notify_all();
  // The request is already recorded and waiting gives up the mutex, so a test can inspect it
  // during the hold.
  s.changed.wait(lock, [&] { return !s.hold; });
  // reply runs with the mutex locked, so it must not use the helpers here that lock it again. The
  // returned text lives in the state and is overwritten by the next call.
  s.reply_text = s.reply(request).dump();
  return s.reply_text.c_str();
}

inline void destroy(ArwkEngine*) {
  std::lock_guard<std::mutex> lock(state().mutex);
  ++state().destroyed;
}

inline arwk::EngineApi api() { return arwk::EngineApi{create, call, destroy}; }

inline void set_reply(std::function<json(const json&)> reply) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().reply = std::move(reply);
}

inline void set_hold(bool hold) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().hold = hold;
  state().changed.notify_all();
}

// Waits until the engine has been entered `calls` times in all.
inline bool wait_for_calls(int calls) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Gives up after ten seconds and returns false, so a call that never comes cannot hang the test.
  return s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.held_calls >= calls; });
}

inline std::vector<json> requests() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().requests;
}

}  // namespace scripted
