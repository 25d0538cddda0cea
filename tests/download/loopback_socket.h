#pragma once
// The few socket calls the download test servers need, on BSD sockets or
// winsock: a listener on 127.0.0.1, accept, connect, bounded waits, send and
// receive. Sockets are never inherited by child processes.
#ifdef _WIN32
#include "platform/windows/windows_api.h"
// Lean windows.h leaves winsock out: winsock2.h may come after it.
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zr::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// Winsock needs WSAStartup once per process before any other call.
inline void start_sockets() {
#ifdef _WIN32
  static const bool kStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)kStarted;
#endif
}

inline Socket tcp_socket() {
  start_sockets();
#ifdef _WIN32
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

inline void close_socket(Socket s) {
  if (s == kNoSocket) return;
#ifdef _WIN32
  ::closesocket(s);
#else
  ::close(s);
#endif
}

inline void shutdown_socket(Socket s) {
#ifdef _WIN32
  ::shutdown(s, SD_BOTH);
#else
  ::shutdown(s, SHUT_RDWR);
#endif
}

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

inline uint16_t local_port(Socket s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A socket bound to 127.0.0.1 (port 0: any free one), listening when backlog > 0.
inline Socket bind_loopback(uint16_t port, int backlog) {
  Socket s = tcp_socket();
  if (s == kNoSocket) return s;
#ifndef _WIN32
  // On Windows the same option would let a second listener take the port.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  sockaddr_in addr = loopback(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      (backlog > 0 && ::listen(s, backlog) != 0)) {
    close_socket(s);
    return kNoSocket;
  }
  return s;
}

inline bool connect_loopback(Socket s, uint16_t port) {
  sockaddr_in addr = loopback(port);
  return ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// An accepted connection; it never blocks in send (see send_some).
inline Socket accept_socket(Socket listener) {
#ifdef _WIN32
  // An accepted socket takes the listener's flags, so it is not inherited either.
  Socket s = ::accept(listener, nullptr, nullptr);
  u_long nonblocking = 1;
  if (s != kNoSocket) ::ioctlsocket(s, FIONBIO, &nonblocking);
  return s;
#else
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

// True when the socket is ready for reading (or writing) within the wait.
inline bool wait_ready(Socket s, bool for_writing, int timeout_ms) {
#ifdef _WIN32
  WSAPOLLFD p{s, static_cast<SHORT>(for_writing ? POLLWRNORM : POLLRDNORM), 0};
  return ::WSAPoll(&p, 1, timeout_ms) > 0;
#else
  pollfd p{s, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  return ::poll(&p, 1, timeout_ms) > 0;
#endif
}

// True when the socket has data (or an end) to read within the wait.
inline bool wait_readable(Socket s, int timeout_ms) { return wait_ready(s, false, timeout_ms); }

// True when the socket takes more bytes (or has failed) within the wait.
inline bool wait_writable(Socket s, int timeout_ms) { return wait_ready(s, true, timeout_ms); }

// Bytes sent (> 0), 0 when the socket takes none now, < 0 when the peer went
// away. Never blocks, so a server whose peer stopped reading can still stop.
inline long send_some(Socket s, std::string_view bytes) {
#ifdef _WIN32
  int n = ::send(s, bytes.data(), static_cast<int>(bytes.size() > (1u << 20) ? (1u << 20) : bytes.size()), 0);
  if (n == SOCKET_ERROR) return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  return n;
#else
  ssize_t n = ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return n == 0 ? -1 : static_cast<long>(n);
#endif
}

// Bytes received (> 0), 0 at the end, < 0 on an error.
inline long recv_some(Socket s, char* buffer, size_t capacity) {
#ifdef _WIN32
  return ::recv(s, buffer, static_cast<int>(capacity), 0);
#else
  return static_cast<long>(::recv(s, buffer, capacity, 0));
#endif
}

}  // namespace zr::testing
