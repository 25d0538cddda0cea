/*
 * Wraps polling, reading, writing and closing of a single socket so that callers see the same
 * results on winsock and POSIX. The waits go through one poll helper that turns the caller's limit
 * into a poll timeout; sending a whole buffer alternates a wait with one partial send. The
 * functions keep no state and do not own the socket, so closing it takes an explicit call.
 */
#include "shell/http/socket_io.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <climits>

namespace zr::shell::http {
namespace {

// poll takes a negative timeout as "wait for ever", so -5 ms becomes 0, and a limit above INT_MAX
// is capped instead of wrapping in the cast.
int poll_ms(std::chrono::milliseconds limit) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
}

// Poll flags for one socket; -1 on error, 0 on time-out.
int poll_one(socket_t sock, short events, std::chrono::milliseconds limit, short* revents) {
#ifdef _WIN32
  WSAPOLLFD p{};
  p.fd = sock;
  p.events = events;
  const int n = ::WSAPoll(&p, 1, poll_ms(limit));
#else
  pollfd p{sock, events, 0};
  int n = 0;
  do {
    n = ::poll(&p, 1, poll_ms(limit));
  } while (n < 0 && errno == EINTR);
#endif
  if (revents != nullptr) *revents = p.revents;
  return n;
}

}  // namespace

bool wait_readable(socket_t sock, std::chrono::milliseconds limit) {
#ifdef _WIN32
  return poll_one(sock, POLLRDNORM, limit, nullptr) > 0;
#else
  // A hang-up or error also makes the count positive, so the caller goes on to a read that reports
  // it.
  return poll_one(sock, POLLIN, limit, nullptr) > 0;
#endif
}

bool wait_writable(socket_t sock, std::chrono::milliseconds limit) {
  short revents = 0;
#ifdef _WIN32
  const int n = poll_one(sock, POLLWRNORM, limit, &revents);
  return n > 0 && (revents & POLLWRNORM) != 0;
#else
  const int n = poll_one(sock, POLLOUT, limit, &revents);
  // The bit is checked too, because poll also returns a positive count for a socket that has only
  // failed.
  return n > 0 && (revents & POLLOUT) != 0;
#endif
}

long receive_some(socket_t sock, char* buffer, std::size_t capacity) {
#ifdef _WIN32
  return ::recv(sock, buffer, static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), 0);
#else
  ssize_t n = 0;
  do {
    n = ::recv(sock, buffer, capacity, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
#endif
}

long send_some(socket_t sock, const char* data, std::size_t size) {
#ifdef _WIN32
  return ::send(sock, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
#else
  ssize_t n = 0;
  do {
    n = ::send(sock, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
#endif
}

bool send_all(socket_t sock, std::string_view bytes, std::chrono::milliseconds limit) {
  while (!bytes.empty()) {
    if (!wait_writable(sock, limit)) return false;
    const long n = send_some(sock, bytes.data(), bytes.size());
    if (n <= 0) return false;
    // A send may take only part: of 10 bytes with 4 taken, 6 stay for the next round, which gets a
    // fresh limit.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool peer_closed(socket_t sock) {
  short revents = 0;
#ifdef _WIN32
  const int n = poll_one(sock, POLLRDNORM, std::chrono::milliseconds(0), &revents);
  if (n < 0) return true;
  if (n == 0) return false;
  if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  char byte = 0;
  return ::recv(sock, &byte, 1, MSG_PEEK) <= 0;
#else
  const int n = poll_one(sock, POLLIN | POLLRDHUP, std::chrono::milliseconds(0), &revents);
  if (n < 0) return true;
  if (n == 0) return false;
  if ((revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0) return true;
  char byte = 0;
  // Waiting data gives 1 and nothing to read gives -1, so just 0, an orderly end, counts as
  // closed.
  return ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#endif
}

void shut_down_socket(socket_t sock) {
#ifdef _WIN32
  ::shutdown(sock, SD_BOTH);
#else
  ::shutdown(sock, SHUT_RDWR);
#endif
}

void close_socket(socket_t sock) {
#ifdef _WIN32
  ::closesocket(sock);
#else
  ::close(sock);
#endif
}

}  // namespace zr::shell::http
