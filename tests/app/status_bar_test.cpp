// The status bar's text when it is wider than the bar: the folders in its middle give way, what
// it says and the name at its end stay.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "status_bar.h"
#include "window_font.h"

namespace quenby::app {
namespace {

const QChar kEllipsis(0x2026);

TEST(StatusBarTest, ALongTextLosesItsMiddleAndKeepsTheLastPartOfItsPath)
{
    const QFontMetrics metrics(WindowFont());
    const QString folder = QStringLiteral("/srv/recordings/front-desk-logger/kept-for-the-auditors/ch12/20261217");
    struct Case {
        const char* Name;
        QString Text;
        double Share;  // of the text's own width, for the bar's
        QString Start; // what the shown text begins with
        QString End;   // and ends with
    };
    const Case cases[] = {
        {"a copy", QStringLiteral("Copying: ") + folder + QStringLiteral("/120000_front-desk.wav"), 0.6,
         QStringLiteral("Copying: /srv"), QStringLiteral("/120000_front-desk.wav")},
        {"the outcome and its log",
         QStringLiteral("Completed with 2 errors: see ") + folder + QStringLiteral("/run.log"), 0.5,
         QStringLiteral("Completed with 2 errors: see /"), QStringLiteral("/run.log")},
        // Too narrow for the words and the name: then the middle of the whole text goes.
        {"a very narrow bar", QStringLiteral("Skipping: ") + folder + QStringLiteral("/120000_a.wav"), 0.15,
         QStringLiteral("Skip"), QStringLiteral("wav")},
        {"a name too long to keep", QStringLiteral("Copying: /a/") + QString(200, u'n') + QStringLiteral(".wav"), 0.3,
         QStringLiteral("Copying: /a/n"), QStringLiteral("n.wav")},
        {"no path at all", QStringLiteral("No run: ") + QString(200, u'x') + QStringLiteral(" the end"), 0.3,
         QStringLiteral("No run: x"), QStringLiteral("x the end")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int width = static_cast<int>(metrics.horizontalAdvance(c.Text) * c.Share);
        const QString shown = ElideInTheMiddle(c.Text, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(c.Start)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.End)) << shown.toStdString();
        EXPECT_EQ(shown.count(kEllipsis), 1) << shown.toStdString();
    }
}

TEST(StatusBarTest, TextThatFitsIsShownWhole)
{
    const QFontMetrics metrics(WindowFont());
    for (const QString& text :
         {QString(), QStringLiteral("Stopped"), QStringLiteral("Copying: /srv/ch1/120000_a.wav")}) {
        EXPECT_EQ(ElideInTheMiddle(text, metrics, metrics.horizontalAdvance(text)), text);
    }
}

TEST(StatusBarTest, TheBarKeepsTheWholeMessageAndDrawsItShortened)
{
    TStatusBar bar;
    bar.resize(200, 19);
    const QString message = QStringLiteral("Completed with 2 errors: see /var/log/quenby/front-desk/nightly/run.log");
    bar.showMessage(message);
    EXPECT_EQ(bar.currentMessage(), message);
    EXPECT_TRUE(bar.ShownText().endsWith(QStringLiteral("/run.log"))) << bar.ShownText().toStdString();
    EXPECT_LE(bar.fontMetrics().horizontalAdvance(bar.ShownText()), bar.MessageRect().width());
    bar.resize(800, 19);
    EXPECT_EQ(bar.ShownText(), message);
}

} // namespace
} // namespace quenby::app
