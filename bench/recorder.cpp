// A call logger as the disk sees it: each channel appends a block to its own recording at a fixed
// interval and forces it to disk with fdatasync before the next, as a logger must to lose no more
// than one block in a power cut. Every write + fdatasync is timed; at the end one JSON line on
// standard output gives the median, the 99th percentile and the longest in milliseconds, and how
// many took longer than 100 ms (a logger's buffers are sized for a short stall, not a long one).
//
//   recorder [--channels 64] [--interval-ms 250] [--size 4096] [--seconds 60] FOLDER
//
// The channels start spread over one interval, as a logger's calls do. A write that overruns its
// slot is followed by the next slot due, not by a burst to catch up. The recordings
// (FOLDER/recorder-NN.wav) are removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

TClock::duration Milliseconds(double Count)
{
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double, std::milli>(Count));
}

struct TOptions {
    int Channels = 64;
    double IntervalMs = 250;
    std::size_t Size = 4096;
    double Seconds = 60;
    std::string Folder;
};

bool ParseOptions(int argc, char* argv[], TOptions& Options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--channels" && hasValue) {
            Options.Channels = std::atoi(argv[++i]);
        } else if (arg == "--interval-ms" && hasValue) {
            Options.IntervalMs = std::atof(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            Options.Size = static_cast<std::size_t>(std::atol(argv[++i]));
        } else if (arg == "--seconds" && hasValue) {
            Options.Seconds = std::atof(argv[++i]);
        } else if (!arg.starts_with("-") && Options.Folder.empty()) {
            Options.Folder = arg;
        } else {
            return false;
        }
    }
    return !Options.Folder.empty() && Options.Channels > 0 && Options.IntervalMs > 0 && Options.Size > 0 &&
           Options.Seconds > 0;
}

// One channel's recording: the time of each write + fdatasync, in seconds; empty after a failure.
struct TChannel {
    std::string Path;
    std::vector<double> Took;
    int Error = 0;
};

void Record(TChannel& Channel, const TOptions& Options, TClock::time_point First, TClock::time_point End)
{
    const int fd = ::open(Channel.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        Channel.Error = errno;
        return;
    }
    const std::vector<char> block(Options.Size, 'a');
    const auto interval = Milliseconds(Options.IntervalMs);
    for (auto due = First; due < End; due += interval) {
        std::this_thread::sleep_until(due);
        const auto start = TClock::now();
        const bool written =
            ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) && ::fdatasync(fd) == 0;
        if (!written) {
            Channel.Error = errno != 0 ? errno : EIO; // a short write sets none
            break;
        }
        const auto now = TClock::now();
        Channel.Took.push_back(std::chrono::duration<double>(now - start).count());
        while (due + interval < now) {
            due += interval;
        }
    }
    ::close(fd);
}

double Percentile(const std::vector<double>& Sorted, double Fraction)
{
    // The nearest rank: a figure some write really took.
    const auto rank = static_cast<std::size_t>(Fraction * static_cast<double>(Sorted.size()) + 0.999999);
    return Sorted[std::clamp<std::size_t>(rank, 1, Sorted.size()) - 1];
}

} // namespace

int main(int argc, char* argv[])
{
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: recorder [--channels N] [--interval-ms MS] [--size BYTES] [--seconds S] FOLDER\n");
        return 2;
    }
    std::vector<TChannel> channels(static_cast<std::size_t>(options.Channels));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/recorder-%02zu.wav", i + 1);
        channels[i].Path = options.Folder + name;
    }
    const auto start = TClock::now();
    const auto end = start + Milliseconds(options.Seconds * 1000);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const auto first = start + Milliseconds(options.IntervalMs * static_cast<double>(i) / options.Channels);
            threads.emplace_back(Record, std::ref(channels[i]), std::cref(options), first, end);
        }
    }
    std::vector<double> took;
    int error = 0;
    for (const TChannel& channel : channels) {
        took.insert(took.end(), channel.Took.begin(), channel.Took.end());
        error = error != 0 ? error : channel.Error;
        ::unlink(channel.Path.c_str());
    }
    if (error != 0 || took.empty()) {
        std::fprintf(stderr, "recorder: %s\n", std::strerror(error != 0 ? error : EIO));
        return 1;
    }
    std::sort(took.begin(), took.end());
    const auto over = took.end() - std::upper_bound(took.begin(), took.end(), 0.100);
    std::printf("{\"writes\": %zu, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f, \"over_100ms\": %td}\n",
                took.size(), Percentile(took, 0.50) * 1000, Percentile(took, 0.99) * 1000, took.back() * 1000, over);
    return 0;
}
