/*
 * Binds Unix stream sockets to paths for tests. Both uses start from boundSocket(): SocketListener
 * goes on to listen, while makeDeadSocket() closes the descriptor at once, which leaves the
 * socket's file behind.
 */
#include "testing/socket_listener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "testing/file_contents.h"

namespace quavrix::testsupport {
namespace {

// Returns a new socket bound to `path`.
int boundSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte of sun_path is kept for the terminating null, so a path that fills the array is
  // refused too.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot bind a socket at " + path);
  }
  return fd;
}

}  // namespace

SocketListener::SocketListener(const std::string& path) : fd_(boundSocket(path)) {
  // A constructor that throws gets no destructor call, so the descriptor is closed here.
  if (::listen(fd_, 4) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot listen at " + path);
  }
}

SocketListener::~SocketListener() {
  ::close(fd_);
}

std::string SocketListener::received() const {
  // Blocks until a client connects.
  const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return "";
  return readToEnd(connection).value_or("");
}

void makeDeadSocket(const std::string& path) {
  ::close(boundSocket(path));
}

}  // namespace quavrix::testsupport
