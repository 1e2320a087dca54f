#include "standard_error.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "utf8_text.h"

namespace quenby::app {

namespace {

std::atomic<TStandardErrorListener> gListener{nullptr};

bool JournalNamesStandardError()
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    uintmax_t device = 0;
    uintmax_t inode = 0;
    int used = 0;
    if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%n", &device, &inode, &used) != 2 || stream[used] != '\0') {
        return false;
    }
    // Output redirected elsewhere inside the service (2>file) is no journal, though the variable is inherited.
    return StandardErrorIs(device, inode);
}

} // namespace

std::string StandardErrorLine(TSeverity severity, std::string_view text, bool journal)
{
    std::string line;
    line.reserve(text.size() + 12);
    if (journal) {
        line.push_back('<');
        line.push_back(static_cast<char>('0' + static_cast<int>(severity)));
        line.push_back('>');
    }
    line.append("quenby: ");
    // A name can forge no line, work no terminal control and turn no text around.
    AppendWithoutControlBytes(line, text);
    line.push_back('\n');
    return line;
}

bool StandardErrorIsJournal()
{
    static const bool journal = JournalNamesStandardError();
    return journal;
}

void SetStandardErrorListener(TStandardErrorListener listener)
{
    gListener.store(listener);
}

void WriteStandardErrorLine(TSeverity severity, std::string_view text)
{
    if (const TStandardErrorListener listener = gListener.load()) {
        listener(severity, text);
    }
    const std::string line = StandardErrorLine(severity, text, StandardErrorIsJournal());
    // Anything written through stdio first keeps its place.
    std::fflush(stderr);
    // Closed or broken: the exit status still tells.
    [[maybe_unused]] const bool written = WriteToStandardError(line);
}

} // namespace quenby::app
