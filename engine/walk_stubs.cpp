// Placeholder bodies of the walk until it is built.
#include "copy_files_thread.h"

namespace quenby {

bool TCopyFilesThread::CopyChannels(const std::string&)
{
    return true;
}
bool TCopyFilesThread::CopyChannel(const std::string&)
{
    return true;
}
bool TCopyFilesThread::CopyDay(const std::string&, const std::string&)
{
    return true;
}
void TCopyFilesThread::RecordDirectories(std::string_view) {}
int TCopyFilesThread::CompareFiles(const std::string&, const std::string&)
{
    return crNeither;
}
void TCopyFilesThread::CopyFolderTimes(const std::string&, const std::string&) {}

} // namespace quenby
