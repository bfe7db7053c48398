// For tests: a program listening at a socket in the file system, the other
// end of a song written to it.
#ifndef QUAVRIX_TESTING_SOCKET_LISTENER_H_
#define QUAVRIX_TESTING_SOCKET_LISTENER_H_

#include <string>

namespace quavrix::testsupport {

class SocketListener {
 public:
  // Listens at `path`; connections wait in its queue until received() takes
  // one. Throws std::runtime_error when it cannot.
  explicit SocketListener(const std::string& path);
  ~SocketListener();
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

  // Takes the first connection and returns all that it sent until it was
  // closed.
  std::string received() const;

 private:
  int fd_ = -1;
};

// Makes `path` a socket that nobody listens at any more. Throws
// std::runtime_error when it cannot.
void makeDeadSocket(const std::string& path);

}  // namespace quavrix::testsupport

#endif  // QUAVRIX_TESTING_SOCKET_LISTENER_H_
