// The least a no-op run over a recording tree has to do, on one thread: list both sides level by
// level (channels, days, files), stat each file once at the source and once at the destination,
// and compare last-write times. No sorting, no log, no decision beyond the times. It prints how
// many files it found up to date and how many it would copy.
//
//   two_stat_scanner SOURCE DESTINATION
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TCounts {
    long UpToDate = 0;
    long ToCopy = 0;
    long Folders = 0;
};

// The visible entries of an open folder (the descriptor stays the caller's).
std::vector<std::string> List(int Folder)
{
    std::vector<std::string> names;
    const int fd = ::dup(Folder);
    DIR* const dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

int OpenFolder(int Parent, const std::string& Name)
{
    return ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool Newer(const timespec& Source, const timespec& Destination)
{
    return Source.tv_sec != Destination.tv_sec ? Source.tv_sec > Destination.tv_sec
                                               : Source.tv_nsec > Destination.tv_nsec;
}

void ScanDay(int Source, int Destination, TCounts& Counts)
{
    ++Counts.Folders;
    const std::vector<std::string> copies = List(Destination);
    for (const std::string& name : List(Source)) {
        struct stat source {};
        struct stat copy {};
        if (::fstatat(Source, name.c_str(), &source, 0) != 0 || !S_ISREG(source.st_mode)) {
            continue;
        }
        if (copies.empty() || ::fstatat(Destination, name.c_str(), &copy, 0) != 0 ||
            Newer(source.st_mtim, copy.st_mtim)) {
            ++Counts.ToCopy;
        } else {
            ++Counts.UpToDate;
        }
    }
}

// Source and Destination are open folders at the same depth; Levels folders lie above the files.
void Scan(int Source, int Destination, int Levels, TCounts& Counts)
{
    if (Levels == 0) {
        ScanDay(Source, Destination, Counts);
        return;
    }
    ++Counts.Folders;
    [[maybe_unused]] const std::vector<std::string> copies = List(Destination);
    for (const std::string& name : List(Source)) {
        const int source = OpenFolder(Source, name);
        if (source < 0) {
            continue;
        }
        const int destination = Destination < 0 ? -1 : OpenFolder(Destination, name);
        Scan(source, destination, Levels - 1, Counts);
        if (destination >= 0) {
            ::close(destination);
        }
        ::close(source);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: two_stat_scanner SOURCE DESTINATION\n");
        return 2;
    }
    const int source = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int destination = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0) {
        std::perror(argv[1]);
        return 1;
    }
    TCounts counts;
    Scan(source, destination, 2, counts);
    std::printf("%ld up to date, %ld to copy, %ld folders\n", counts.UpToDate, counts.ToCopy, counts.Folders);
    return 0;
}
