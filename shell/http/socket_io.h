#pragma once
// The few calls on a connected socket that the shell makes itself, on BSD
// sockets or winsock alike: bounded waits, reads and writes, the end.
#include <httplib.h>  // socket_t and the system's socket headers

#include <chrono>
#include <cstddef>
#include <string_view>

namespace zr::shell::http {

// Waits at most `limit` until the socket can be read (or has ended: a read
// then gives 0) / written. False on time-out or error.
bool wait_readable(socket_t sock, std::chrono::milliseconds limit);
bool wait_writable(socket_t sock, std::chrono::milliseconds limit);

// One recv / send; -1 on error. Writing never raises SIGPIPE.
long receive_some(socket_t sock, char* buffer, std::size_t capacity);
long send_some(socket_t sock, const char* data, std::size_t size);

// Writes every byte, each wait for room at most `limit`; false when the peer
// is gone or stopped reading for that long.
bool send_all(socket_t sock, std::string_view bytes, std::chrono::milliseconds limit);

// Whether the peer has closed its side (or the connection failed), without
// waiting. Bytes the peer sent are left unread.
bool peer_closed(socket_t sock);

void shut_down_socket(socket_t sock);
void close_socket(socket_t sock);

}  // namespace zr::shell::http
