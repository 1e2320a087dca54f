// A file descriptor closed on every way out.
#pragma once

#include <unistd.h>

namespace quenby {

class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) : FFd(fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }

    void Reset(int fd = -1)
    {
        if (FFd >= 0) {
            ::close(FFd);
        }
        FFd = fd;
    }

    // Hands the descriptor over; it is no longer closed here.
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

    // Closes now and reports the result: a late write error shows only here.
    int Close()
    {
        const int fd = FFd;
        FFd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int FFd = -1;
};

} // namespace quenby
