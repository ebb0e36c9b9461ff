/*
 * Passes values between threads through a queue that both ends hold by shared pointer, so it lives
 * as long as either end does. Senders append and wake the receiver, which takes values in the
 * order they were queued. One mutex guards the queue, the sender count and the receiver flag, and
 * these last two tell each side when the other is gone.
 */
#pragma once
// An unbounded multi-producer channel with one receiver. Sending never blocks and fails
// only when the receiver is gone (the value comes back); the receiver sees the channel
// closed once every sender is gone and nothing is left.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace arwk::app {

template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> queue;
  // Counts live Sender objects, not threads; each copy adds one.
  int senders = 0;
  bool receiver_alive = true;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) { add(); }
  Sender(const Sender& o) : s_(o.s_) { add(); }
  // Takes over the place of the other sender, so the count stays the same. The emptied one has no
  // state and its destructor does nothing.
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  // Taken by value and swapped, so the previous channel is released when the parameter is
  // destroyed, and self-assignment works.
  Sender& operator=(Sender o) {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() {
    if (!s_) return;
    std::lock_guard<std::mutex> l(s_->mu);
    // Wakes a waiting receiver, which would otherwise wait forever for a value that can no longer
    // come.
    if (--s_->senders == 0) s_->cv.notify_all();
  }

  // None when sent; the value back when the receiver is gone.
  std::optional<T> send(T value) const {
    std::lock_guard<std::mutex> l(s_->mu);
    if (!s_->receiver_alive) return std::optional<T>(std::move(value));
    s_->queue.push_back(std::move(value));
    s_->cv.notify_one();
    return std::nullopt;
  }

 private:
  void add() {
    if (!s_) return;
    std::lock_guard<std::mutex> l(s_->mu);
    ++s_->senders;
  }
  std::shared_ptr<ChannelState<T>> s_;
};

enum class RecvStatus { Got, Timeout, Closed };

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (!s_) return;
    std::lock_guard<std::mutex> l(s_->mu);
    // Later sends then return their value to the caller, and what is still queued is discarded.
    s_->receiver_alive = false;
    s_->queue.clear();
  }

  RecvStatus recv_for(std::chrono::nanoseconds timeout, T& out) {
    std::unique_lock<std::mutex> l(s_->mu);
    // The condition is tested again after each wake-up, so a spurious one does not end the wait
    // early.
    s_->cv.wait_for(l, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return take(out);
  }
  RecvStatus recv(T& out) {
    std::unique_lock<std::mutex> l(s_->mu);
    s_->cv.wait(l, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return take(out);
  }
  // Does not wait; an empty queue with live senders is reported as Timeout.
  RecvStatus try_recv(T& out) {
    std::lock_guard<std::mutex> l(s_->mu);
    return take(out);
  }

 private:
  // Needs the mutex held. The queue is looked at before the sender count, so values sent before
  // the last sender left are still delivered. out is changed only for Got.
  RecvStatus take(T& out) {
    if (!s_->queue.empty()) {
      out = std::move(s_->queue.front());
      s_->queue.pop_front();
      return RecvStatus::Got;
    }
    return s_->senders == 0 ? RecvStatus::Closed : RecvStatus::Timeout;
  }
  std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto s = std::make_shared<ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace arwk::app
