#include "platform/linux/terminal_typed_ahead.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform::linux_host {
namespace {

bool hasSystemAdministration() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return (data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective & CAP_TO_MASK(CAP_SYS_ADMIN)) != 0;
}

bool inputWaiting(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

}  // namespace

bool TypedAhead::handingBackAllowed() {
    // Kernels without the setting always allow it on the own terminal.
    const int fd = open("/proc/sys/dev/tty/legacy_tiocsti", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    char setting = '1';
    const ssize_t count = read(fd, &setting, 1);
    close(fd);
    return count != 1 || setting != '0' || hasSystemAdministration();
}

void TypedAhead::hold(uint8_t byte) {
    const size_t end = end_;
    if (end < kCapacity) {
        bytes_[end] = byte;
        end_ = end + 1;
    }
}

void TypedAhead::dropFrom(size_t index) {
    const size_t from = first_ + index;
    if (from < end_) {
        end_ = from;
    }
}

std::optional<uint8_t> TypedAhead::take() {
    const size_t first = first_;
    if (first >= end_) {
        return std::nullopt;
    }
    const uint8_t byte = bytes_[first];
    first_ = first + 1;
    return byte;
}

void TypedAhead::clear() {
    first_ = 0;
    end_ = 0;
}

void TypedAhead::handBack(int fd, bool inForeground) {
    if (held() == 0) {
        return;
    }
    const int savedErrno = errno;
    // Where the kernel refuses, what was typed since stays where it is: read
    // out of the terminal's input, it could not go back either.
    if (!handingBackAllowed()) {
        clear();
        errno = savedErrno;
        return;
    }
    size_t end = end_;
    while (inForeground && end < kCapacity && inputWaiting(fd)) {
        const ssize_t count = read(fd, bytes_ + end, kCapacity - end);
        if (count <= 0) {
            break;
        }
        end += static_cast<size_t>(count);
    }
    for (size_t i = first_; i < end; ++i) {
        if (ioctl(fd, TIOCSTI, &bytes_[i]) != 0) {
            break;
        }
    }
    clear();
    errno = savedErrno;
}

}  // namespace platform::linux_host
