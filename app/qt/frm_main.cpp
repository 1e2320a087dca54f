// The main window's construction: layout, menu, the start-up hand-off, and the event wiring.
#include "frm_main.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

#include <initializer_list>

#include "alt_chord_filter.h"
#include "app_messages.h"
#include "date_time_picker.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "qt_job_host.h"
#include "version.h"
#include "window_font.h"

namespace quenby::app {

TFrmMain* FrmMain = nullptr;
// HelpWindow uses this dialog when it is set; otherwise the main window makes one of its own at
// the first need.
TFrmHelp* FrmHelp = nullptr;

namespace {

// The designed client area, the status bar's height and the largest outer size.
constexpr int kClientWidth = 594;
// This height includes the status bar but not the menu bar: 253 - 19 leaves 234 for the central
// widget, and the constructor adds the menu bar's height on top.
constexpr int kClientHeight = 253;
constexpr int kStatusBarHeight = 19;
constexpr int kMaxWidth = 610;
constexpr int kMaxHeight = 315;

QLabel* MakeLabel(const QString& text, QWidget* parent, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    // No layout manages the labels, so each one takes its size from its text here.
    label->adjustSize();
    return label;
}

// A screen reader names the field after the label above it.
void LabelField(QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

// Returns the control with its own type, so that it can be made, placed and stored in one
// statement.
template <class Edit> Edit* Place(Edit* edit, int left, int top, int width, int height)
{
    edit->setGeometry(left, top, width, height);
    return edit;
}

} // namespace

// The header declares FJobHost and FRun before FRunControl, and members are built in that order,
// so both exist when the run control receives them.
TFrmMain::TFrmMain(QWidget* parent)
    : QMainWindow(parent), FJobHost(new TQtJobHost(this)), FRunControl(FRun, *FJobHost, *this)
{
    // The hints name what the title bar gets. There is no maximize button, in line with the size
    // limit kept by FitLimitsToFrame.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The font comes before the controls, because the labels fix their size from the font they
    // inherit at that moment.
    setFont(WindowFont());
    // The control pointers have no value until this call, and ConnectHandlers and the lines after
    // it use them.
    CreateControls();
    ConnectHandlers();

    FStartDate.clear();
    FEndDate.clear();
    FStartTime.clear();
    FEndTime.clear();
    FAutoRun = false;
    setWindowTitle(QStringLiteral("Quenby  v " QUENBY_VERSION));
    FitLimitsToFrame();
    PnlDateTime->hide();
    CbxUseDateTime->setChecked(false);

    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Puts the middle of the window on the middle of the usable screen. On an area 1920 pixels
        // wide that starts at 0, the left edge becomes 959 - 296 = 663.
        move(area.center() - rect().center());
    }
}

TFrmMain::~TFrmMain() = default;

// Positions are fixed pixels within the client widget or the date panel; only the progress bar is
// stretched later, by resizeEvent. The widgets belong to their Qt parents, which delete them.
void TFrmMain::CreateControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    BEdtSourcePath = Place(new TPathEdit(client), 12, 23, 381, 21);
    BEdtSourcePath->setObjectName(QStringLiteral("BEdtSourcePath"));
    BEdtSourcePath->setPlaceholderText(QStringLiteral("Tarnwell folder"));
    LblSource = MakeLabel(QStringLiteral("Source Folder"), client, 12, 7);

    BEdtDestinationPath = Place(new TPathEdit(client), 12, 67, 381, 21);
    BEdtDestinationPath->setObjectName(QStringLiteral("BEdtDestinationPath"));
    BEdtDestinationPath->setPlaceholderText(QStringLiteral("Destination Folder"));
    LblDestination = MakeLabel(QStringLiteral("Destination Folder"), client, 12, 51);

    EdtMaxAge = Place(new TNumbersOnlyEdit(client), 12, 126, 36, 21);
    EdtMaxAge->setObjectName(QStringLiteral("EdtMaxAge"));
    LblMaxAge = MakeLabel(QStringLiteral("Maximum Age"), client, 12, 107);

    BtnStart = new QPushButton(QStringLiteral("&Start"), client);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    // Return and Enter press it while it has the keyboard, as Space does (and as in a dialog).
    BtnStart->setAutoDefault(true);
    BtnStart->setGeometry(12, 163, 75, 25);

    BEdtLogFile = Place(new TPathEdit(client), 92, 126, 301, 21);
    BEdtLogFile->setObjectName(QStringLiteral("BEdtLogFile"));
    // Set before ConnectHandlers has run, so this default does not trigger ClearRunOutcome.
    BEdtLogFile->setText(QStringLiteral("C:\\Logs\\Quenby.log"));
    BEdtLogFile->setPlaceholderText(QStringLiteral("Log File (no log when empty)"));
    LblDays = MakeLabel(QStringLiteral("Days"), client, 52, 130);
    LblLogFile = MakeLabel(QStringLiteral("Log File"), client, 92, 107);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(10, 209, 574, 19);
    ProgressBar1->setTextVisible(false);
    // This is the idle state. While a job runs, UpdateRunState sets the range to 0 to 0, which Qt
    // draws as a busy bar, and afterwards returns to 0 to 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    N1 = menuBar()->addSeparator();
    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpAbout1 = Help1->addAction(QStringLiteral("Help / &About"));

    StatusBar = new TStatusBar(this);
    setStatusBar(StatusBar);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(kStatusBarHeight);
    StatusBar->setSizeGripEnabled(false);

    // The pickers, their labels and the check box are children of this panel: their positions
    // count from its corner, and hiding it hides them too.
    PnlDateTime = new QFrame(client);
    PnlDateTime->setObjectName(QStringLiteral("PnlDateTime"));
    PnlDateTime->setFrameShape(QFrame::StyledPanel);
    PnlDateTime->setFrameShadow(QFrame::Raised);
    PnlDateTime->setGeometry(405, 8, 181, 189);
    LblStartDate = MakeLabel(QStringLiteral("Start Date"), PnlDateTime, 8, 17);
    LblStartTime = MakeLabel(QStringLiteral("Start Time"), PnlDateTime, 9, 52);
    LblEndDate = MakeLabel(QStringLiteral("End Date"), PnlDateTime, 14, 87);
    LblEndTime = MakeLabel(QStringLiteral("End time"), PnlDateTime, 17, 122);
    CbxUseDateTime = new QCheckBox(QStringLiteral("Use Date/Time fields"), PnlDateTime);
    CbxUseDateTime->setObjectName(QStringLiteral("CbxUseDateTime"));
    CbxUseDateTime->setGeometry(32, 158, 129, 17);
    using Kind = TDateTimePicker::Kind;
    DtpStartDate = Place(new TDateTimePicker(Kind::Date, PnlDateTime), 64, 13, 95, 21);
    DtpStartTime = Place(new TDateTimePicker(Kind::Time, PnlDateTime), 64, 47, 95, 21);
    DtpEndDate = Place(new TDateTimePicker(Kind::Date, PnlDateTime), 64, 82, 95, 21);
    DtpEndTime = Place(new TDateTimePicker(Kind::Time, PnlDateTime), 64, 117, 95, 21);
    DtpStartDate->setObjectName(QStringLiteral("DtpStartDate"));
    DtpStartTime->setObjectName(QStringLiteral("DtpStartTime"));
    DtpEndDate->setObjectName(QStringLiteral("DtpEndDate"));
    DtpEndTime->setObjectName(QStringLiteral("DtpEndTime"));

    // LblDays is left out: it is the unit behind the age field, which takes its name from
    // LblMaxAge.
    LabelField(LblSource, BEdtSourcePath);
    LabelField(LblDestination, BEdtDestinationPath);
    LabelField(LblMaxAge, EdtMaxAge);
    LabelField(LblLogFile, BEdtLogFile);
    LabelField(LblStartDate, DtpStartDate);
    LabelField(LblStartTime, DtpStartTime);
    LabelField(LblEndDate, DtpEndDate);
    LabelField(LblEndTime, DtpEndTime);
    // The element type is spelled out because the fields are pointers to different classes, from
    // which the compiler could not deduce a common one.
    for (QWidget* field : std::initializer_list<QWidget*>{BEdtSourcePath, BEdtDestinationPath, EdtMaxAge, BEdtLogFile,
                                                          DtpStartDate, DtpStartTime, DtpEndDate, DtpEndTime}) {
        KeepAltChordsFromTyping(*field);
    }
    // Said whole, as a screen reader would otherwise take the placeholder for it.
    BEdtLogFile->setAccessibleDescription(QStringLiteral("Path and name of the log file"));

    // Each call puts its second widget right after its first, so the pairs must stay one unbroken
    // chain. By default the order is that of creation, which would put the Start button before the
    // log file field.
    QWidget::setTabOrder(BEdtSourcePath, BEdtDestinationPath);
    QWidget::setTabOrder(BEdtDestinationPath, EdtMaxAge);
    QWidget::setTabOrder(EdtMaxAge, BEdtLogFile);
    QWidget::setTabOrder(BEdtLogFile, BtnStart);
    QWidget::setTabOrder(BtnStart, CbxUseDateTime);
    QWidget::setTabOrder(CbxUseDateTime, DtpStartDate);
    QWidget::setTabOrder(DtpStartDate, DtpStartTime);
    QWidget::setTabOrder(DtpStartTime, DtpEndDate);
    QWidget::setTabOrder(DtpEndDate, DtpEndTime);
}

void TFrmMain::ConnectHandlers()
{
    // Wraps a handler so that it runs through Guarded. The pointer and the handler are captured by
    // value, as the connections outlive this function, and the wrapper takes no parameters, so Qt
    // drops the signal's arguments.
    const auto on = [this](auto handler) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(BEdtSourcePath, &TPathEdit::RightButtonClick, this, on(&TFrmMain::BEdtSourcePathRightButtonClick));
    connect(BEdtDestinationPath, &TPathEdit::RightButtonClick, this,
            on(&TFrmMain::BEdtDestinationPathRightButtonClick));
    connect(BEdtDestinationPath, &TPathEdit::Exit, this, on(&TFrmMain::BEdtDestinationPathExit));
    connect(BEdtLogFile, &TPathEdit::Exit, this, on(&TFrmMain::BEdtLogFileExit));
    connect(EdtMaxAge, &TNumbersOnlyEdit::Exit, this, on(&TFrmMain::EdtMaxAgeExit));
    connect(BtnStart, &QPushButton::clicked, this, on(&TFrmMain::BtnStartClick));
    // Program code that changes the box fires the handler too.
    connect(CbxUseDateTime, &QCheckBox::toggled, this, on(&TFrmMain::CbxUseDateTimeClick));
    connect(Exit1, &QAction::triggered, this, on(&TFrmMain::Exit1Click));
    connect(HelpAbout1, &QAction::triggered, this, on(&TFrmMain::HelpAbout1Click));
    connect(FJobHost, &TQtJobHost::StatusText, StatusBar,
            [this](const QString& text) { StatusBar->showMessage(text); });
    // Qt calls slots in the order of their connection, so the window has dealt with the outcome
    // before the loop in WaitWhileRunActive, connected later, is told to quit.
    connect(FJobHost, &TQtJobHost::JobEnded, this, &TFrmMain::JobEnded);
    // The last run's outcome stays in the status bar until the user changes what the next run uses.
    for (QLineEdit* field : {static_cast<QLineEdit*>(BEdtSourcePath), static_cast<QLineEdit*>(BEdtDestinationPath),
                             static_cast<QLineEdit*>(EdtMaxAge), static_cast<QLineEdit*>(BEdtLogFile)}) {
        // This signal also comes when the program sets the text, for instance after a folder was
        // picked in the dialog.
        connect(field, &QLineEdit::textChanged, this, &TFrmMain::ClearRunOutcome);
    }
    // Unlike toggled above, clicked is not emitted by setChecked, so a change made by the program
    // keeps the outcome.
    connect(CbxUseDateTime, &QCheckBox::clicked, this, &TFrmMain::ClearRunOutcome);
    for (TDateTimePicker* picker : {DtpStartDate, DtpStartTime, DtpEndDate, DtpEndTime}) {
        connect(picker, &TDateTimePicker::Edited, this, &TFrmMain::ClearRunOutcome);
    }
    // The idle refresh: whenever the event loop has run out of events.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // This runs before every wait of the loop. UpdateRunState therefore compares before it
        // sets the tooltip, the bar or the message, as needless changes would cause new events and
        // wake the loop again.
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, on(&TFrmMain::ApplicationEventsIdle));
    }
}

bool TFrmMain::event(QEvent* event)
{
    // The window manager may change its frame whenever the window moves or changes state.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::WindowStateChange) {
        FitLimitsToFrame();
    }
    // The base class must still get the event, since it calls showEvent, closeEvent and
    // resizeEvent from here.
    return QMainWindow::event(event);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager has framed the window by the time it first becomes visible.
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // Expose goes to the native window's handle and not to event() above, hence the filter
        // that showEvent installs.
        FitLimitsToFrame();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::FitLimitsToFrame()
{
    // The largest size is the frame's, as the user sees the window; Qt limits the inside.
    const QWindow* handle = windowHandle();
    // Before the native window exists the margins count as zero, so the limit is the full 610 by
    // 315 for the time being.
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    // A frame of 8 pixels left, right and below and 31 above leaves 610 - 16 = 594 by 315 - 39 =
    // 276.
    const QSize inside(kMaxWidth - frame.left() - frame.right(), kMaxHeight - frame.top() - frame.bottom());
    // A lower maximum can shrink the window, and its Resize event leads back here through event();
    // the comparison ends that round.
    if (maximumSize() != inside) {
        setMaximumSize(inside);
    }
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can be shown again, and Qt may have made a new handle by then. The stored pointer
    // serves for comparison here, so each new handle gets the filter.
    if (QWindow* handle = windowHandle(); handle != nullptr && handle != FWatchedHandle) {
        FWatchedHandle = handle;
        handle->installEventFilter(this);
    }
    FitLimitsToFrame();
    PostStartup();
}

void TFrmMain::StartHidden()
{
    // The flag makes closeEvent quit the event loop itself and keeps BtnStartClick from showing
    // its message box.
    FHidden = true;
    PostStartup();
}

void TFrmMain::PostStartup()
{
    // Start-up work runs once, at the event loop's first turn after the window is shown.
    if (!FStartupPosted) {
        // Set before the call is queued, so that further show events, or a show after StartHidden,
        // do not start the program's work a second time.
        FStartupPosted = true;
        // The queued call has this window as its context, so Qt drops it if the window is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { WMStartup(); }); }, Qt::QueuedConnection);
    }
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // The run control has its turn here before the window goes. The value starts as true, so only
    // a handler that sets it to false keeps the window open.
    Guarded([&] { FormCloseQuery(canClose); });
    if (canClose) {
        event->accept();
        if (FHidden) {
            // Only closing a shown window ends the event loop by itself.
            QCoreApplication::quit();
        }
    } else {
        event->ignore();
    }
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The progress bar keeps its margins on all four sides.
    if (QWidget* client = centralWidget()) {
        // The margins follow from the design: right is 594 - 584 = 10 and bottom is 234 - 228 = 6.
        // A client area of 604 by 240 thus gives a bar of 584 by 25 instead of 574 by 19.
        constexpr int kDesignedClientHeight = kClientHeight - kStatusBarHeight;
        const int right = kClientWidth - (10 + 574);
        const int bottom = kDesignedClientHeight - (209 + 19);
        ProgressBar1->setGeometry(10, 209, client->width() - 10 - right, client->height() - 209 - bottom);
    }
}

} // namespace quenby::app
