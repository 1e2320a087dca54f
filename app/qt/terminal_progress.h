// One line on a terminal that follows an unattended run in place, at most ten times a second
// (its text: progress_line.h).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace quenby {
class TCopyFilesThread;
}

namespace quenby::app {

class TTerminalProgress : public QObject {
    Q_OBJECT
public:
    // job yields the running job, or nullptr; fd is the terminal's descriptor.
    TTerminalProgress(std::function<TCopyFilesThread*()> job, int fd, QObject* parent = nullptr);

    // Shows the final figures and ends the line, so later output starts on a line of its own.
    void Finish(int copied, int skipped, int errors);

    static constexpr int kIntervalMs = 100;

private:
    void Refresh();
    void Show(const std::string& line);
    int Width() const;

    std::function<TCopyFilesThread*()> FJob;
    int FFd;
    QTimer FTimer;
    QElapsedTimer FElapsed;
};

} // namespace quenby::app
