// SPDX-License-Identifier: ISC
#include "web/fastcgi/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "web/fastcgi/memory_file.h"

namespace vq::fcgi {

namespace {

constexpr int kFirstFree = 3;

// The kernel picks the lowest free descriptor from 3 up, so a copy cannot land on 0, 1 or 2, which
// take_over() is about to replace. Close-on-exec keeps it out of programs the process starts.
int keep_above_standard(int fd) noexcept
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
}

bool put_on(int source, int target) noexcept
{
    for (;;) {
        if (::dup2(source, target) == target)
            return true;
        if (errno != EINTR && errno != EBUSY)
            return false;
    }
}

void close_if_open(int &fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

bool StandardDescriptors::take_over() noexcept
{
    if (taken_)
        return true;
    // The copies stay in locals until every step has worked, so a failed call leaves saved_ and
    // taken_ as they were.
    int saved[3] = {-1, -1, -1};
    int files[3] = {create_memory_file("velquarin-fastcgi-empty"),
                    create_memory_file("velquarin-fastcgi-stdout"),
                    create_memory_file("velquarin-fastcgi-stderr")};
    bool ready = files[0] >= 0 && files[1] >= 0 && files[2] >= 0;
    for (int fd = 0; ready && fd < 3; ++fd) {
        // A closed standard descriptor is fine: nothing to put back.
        saved[fd] = keep_above_standard(fd);
        if (saved[fd] < 0 && errno != EBADF)
            ready = false;
    }
    if (ready) {
        // A spare descriptor for the empty file, which leave() needs once a body has replaced it
        // on fd 0.
        empty_ = keep_above_standard(files[0]);
        ready = empty_ >= 0;
    }
    for (int fd = 0; ready && fd < 3; ++fd)
        ready = put_on(files[fd], fd);
    for (int &file : files)
        close_if_open(file);
    if (!ready) {
        for (int fd = 0; fd < 3; ++fd) {
            // Putting a copy back on a descriptor that was not replaced yet changes nothing, so
            // the undo need not know how far the loop above got.
            if (saved[fd] >= 0)
                put_on(saved[fd], fd);
            close_if_open(saved[fd]);
        }
        close_if_open(empty_);
        return false;
    }
    for (int fd = 0; fd < 3; ++fd)
        saved_[fd] = saved[fd];
    taken_ = true;
    return true;
}

bool StandardDescriptors::enter(int body_fd, std::uint64_t body_length) noexcept
{
    if (body_length == 0 || body_fd < 0)
        return true;
    // dup2 shares the file offset, so rewinding body_fd also makes fd 0 read from the first byte.
    // body_fd stays open and remains the caller's to close.
    if (::lseek(body_fd, 0, SEEK_SET) != 0 || !put_on(body_fd, 0))
        return false;
    body_on_stdin_ = true;
    return true;
}

void StandardDescriptors::leave() noexcept
{
    if (body_on_stdin_)
        put_on(empty_, 0);
    body_on_stdin_ = false;
}

void StandardDescriptors::restore() noexcept
{
    if (!taken_)
        return;
    // This comes before empty_ is closed, as leave() copies from it.
    leave();
    for (int fd = 0; fd < 3; ++fd) {
        // A slot of -1 marks a descriptor that was closed at the start, so it is closed again.
        if (saved_[fd] >= 0)
            put_on(saved_[fd], fd);
        else
            ::close(fd);
        close_if_open(saved_[fd]);
    }
    close_if_open(empty_);
    taken_ = false;
}

} // namespace vq::fcgi
