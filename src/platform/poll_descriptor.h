// A descriptor that a wait watches beside the terminal's keyboard, as the
// host's poll() takes it: what a sound device gives out so that one wait
// covers the keys and the room to write.
#ifndef QUAVRIX_PLATFORM_POLL_DESCRIPTOR_H_
#define QUAVRIX_PLATFORM_POLL_DESCRIPTOR_H_

namespace quavrix {

struct PollDescriptor {
  int fd = -1;
  short events = 0;   // what the wait waits for (POLLIN, POLLOUT ...)
  short revents = 0;  // what the wait found, as poll() sets it
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_POLL_DESCRIPTOR_H_
