#pragma once
// A blocking call onto a window's UI thread, built on its loop's post: the
// GTK and the Windows window both wait for the UI thread this way.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace zr::shell {

// Runs fn on the UI thread and returns its value: at once when called there,
// else posted and waited for. None when the loop stopped before it ran, so a
// worker never waits on a loop that has ended.
template <class Fn, class Post>
auto call_on_ui_thread(bool on_ui_thread, const std::atomic<bool>& stopped, Post&& post, Fn fn)
    -> std::optional<decltype(fn())> {
  using T = decltype(fn());
  if (on_ui_thread) return fn();
  if (stopped) return std::nullopt;
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  std::forward<Post>(post)([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (stopped) return std::nullopt;
  }
  return future.get();
}

}  // namespace zr::shell
