// The folder fields' dialogs and the log-file field's folder creation on the real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "folder_dialog.h"
#include "frm_main.h"
#include "numbers_only_edit.h"
#include "path_edit.h"
#include "window_test_fixture.h"

namespace quenby::app {
namespace {

class PathFieldsTest : public WindowTest {
protected:
    void TearDown() override
    {
        // The hook installed by a test captures that test's local variables by reference. It is
        // removed before the next test, which would otherwise call into variables that no longer
        // exist.
        SetFolderDialogHook({});
        WindowTest::TearDown();
    }
    // Gives the field the focus and then takes it away, since leaving is what triggers the field's
    // work. The assertion ends only this helper, not the calling test.
    void Leave(TFrmMain& window, QWidget* field)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        // If the field never had the focus, moving on would send it no focus-out event, and the
        // cases that expect nothing to happen would pass without testing anything.
        ASSERT_EQ(QApplication::focusWidget(), field);
        window.BtnStart->setFocus();
    }
    void ClickFolderButton(TPathEdit* field)
    {
        // The button Qt draws for the field's trailing action.
        QToolButton* button = nullptr;
        // Qt creates this button inside the line edit and gives no accessor for it. It is
        // recognised by its default action, which is the same object that RightButton() returns.
        for (QToolButton* candidate : field->findChildren<QToolButton*>()) {
            if (candidate->defaultAction() == field->RightButton()) {
                button = candidate;
            }
        }
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

TEST_F(PathFieldsTest, LeavingTheLogFileFieldCreatesItsFolder)
{
    // A plain file at this path makes it impossible to create a folder there or below it, which
    // gives the two failing cases.
    test::WriteFile(Home.Dir() / "blocker", "a file in the way");
    test::MakeDirs(Home.Dir() / "exists");
    struct Case {
        std::string Text;
        std::string Created; // empty: nothing to create
        std::string Message; // empty: none
    };
    // The folder is the part of the text up to the last slash. logs/deep/q.log asks for logs/deep,
    // q.log alone asks for nothing, and blocker/ asks for a folder where the file already is. In
    // the messages the slash operator binds before the plus, so the path is joined first.
    const Case cases[] = {
        {Home.Dir() / "logs/deep/q.log", Home.Dir() / "logs/deep", ""},
        {Home.Dir() / "exists/q.log", "", ""},
        {"q.log", "", ""},
        {"", "", ""},
        {Home.Dir() / "blocker/sub/q.log", "", "Could not create directory " + Home.Dir() / "blocker/sub/"},
        {Home.Dir() / "blocker/", "", "Could not create directory " + Home.Dir() / "blocker/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The list is shared by all the cases, so it is emptied to keep one case's message out of
        // the next comparison.
        Messages.clear();
        TFrmMain window;
        window.BEdtLogFile->setText(QString::fromStdString(c.Text));
        Leave(window, window.BEdtLogFile);
        if (!c.Created.empty()) {
            EXPECT_TRUE(test::PathExists(c.Created));
        }
        std::vector<TCaughtMessage> expected;
        if (!c.Message.empty()) {
            expected.push_back({MessageKind::Message, QString::fromStdString(c.Message)});
        }
        EXPECT_EQ(Messages, expected);
        EXPECT_EQ(window.BEdtLogFile->text(), QString::fromStdString(c.Text));
    }
    // The failed attempts must not have replaced or emptied the file in the way.
    EXPECT_EQ(test::ReadFile(Home.Dir() / "blocker"), "a file in the way");
}

TEST_F(PathFieldsTest, FolderButtonsAskTheirDialogsAndTakeOnlyRealChoices)
{
    struct Case {
        bool Destination;
        const char* Before;
        bool Confirmed;
        const char* Chosen;
        const char* After;
    };
    const Case cases[] = {
        {false, "/old", true, "/srv/recordings", "/srv/recordings"},
        {true, "", true, "/mnt/backup", "/mnt/backup"},
        {true, "/old", true, "/a", "/a"},
        {false, "/old", true, "/", "/old"}, // a path of one character is no choice
        {true, "/old", true, "", "/old"},
        {false, "/old", false, "/ignored", "/old"},
        {true, "", false, "/ignored", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Destination ? "destination " : "source ") + c.Before + " -> " + c.Chosen);
        std::vector<TFolderDialogOptions> asked;
        // The hook answers in place of a dialog: the return value says whether the user confirmed,
        // and the folder goes out through the reference. The two unconfirmed cases still fill in
        // /ignored, which proves that the window obeys the return value and not the folder.
        SetFolderDialogHook([&](const TFolderDialogOptions& options, QString& folder) {
            asked.push_back(options);
            folder = QString::fromUtf8(c.Chosen);
            return c.Confirmed;
        });
        TFrmMain window;
        window.show();
        TPathEdit* field = c.Destination ? window.BEdtDestinationPath : window.BEdtSourcePath;
        field->setText(QString::fromUtf8(c.Before));
        ClickFolderButton(field);
        // One click must ask exactly once. The assertion also guards the indexing below.
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].Caption, c.Destination ? QStringLiteral("Select Destination Folder:")
                                                  : QStringLiteral("Select Tarnwell Folder:"));
        // The root, whatever the field holds.
        EXPECT_EQ(asked[0].StartFolder, QStringLiteral("/"));
        // Only the destination dialog lets the user make a new folder; the source dialog does not
        // offer it.
        EXPECT_EQ(asked[0].NewFolderButton, c.Destination);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.After));
    }
}

TEST_F(PathFieldsTest, TheRealDialogShowsFoldersOnlyFromTheRoot)
{
    for (const bool newFolder : {false, true}) {
        SCOPED_TRACE(newFolder ? "destination" : "source");
        bool inspected = false;
        // SelectDirectory does not return until its dialog closes. The timer is therefore queued
        // beforehand and fires inside the dialog's own event loop, where the dialog is the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            inspected = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Caption:"));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            // Qt's read-only option is what stops the dialog from creating folders, so it must be
            // the opposite of newFolder.
            EXPECT_EQ(dialog->testOption(QFileDialog::ReadOnly), !newFolder);
            EXPECT_EQ(dialog->directory().absolutePath(), QStringLiteral("/"));
            // Moving away from the root first makes the result differ from the start folder, so
            // the last check proves that the choice is returned and not the starting point.
            dialog->setDirectory(QString::fromStdString(Home.Dir().Path()));
            // accept() is virtual, so the call through the base class still runs the file dialog's
            // own version.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides its override
        });
        QString folder;
        EXPECT_TRUE(SelectDirectory({QStringLiteral("Caption:"), QStringLiteral("/"), newFolder}, nullptr, folder));
        // Without this flag the test could pass although the checks in the timer were never
        // reached.
        EXPECT_TRUE(inspected);
        EXPECT_EQ(folder, QString::fromStdString(Home.Dir().Path()));
    }
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    // The variable starts with a value of its own to show that a cancelled dialog leaves the
    // caller's folder untouched.
    QString folder = QStringLiteral("/unchanged");
    EXPECT_FALSE(SelectDirectory({QStringLiteral("Caption:"), QStringLiteral("/"), true}, nullptr, folder));
    EXPECT_EQ(folder, QStringLiteral("/unchanged"));
}

TEST_F(PathFieldsTest, LeavingTheDestinationFieldDoesNothing)
{
    TFrmMain window;
    // The same text in the log-file field would ask for the folder missing to be created. Here
    // neither a folder nor a message may result.
    window.BEdtDestinationPath->setText(QString::fromStdString(Home.Dir() / "missing/"));
    Leave(window, window.BEdtDestinationPath);
    EXPECT_FALSE(test::PathExists(Home.Dir() / "missing"));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(PathFieldsTest, FieldsKeepTextsOfAnyLength)
{
    // Cut at a field's default limit, a path would name another folder and a number another value.
    TFrmMain window;
    // Qt's line edit holds 32767 characters by default. This path has 40,202, so a field that kept
    // the default would cut it.
    const std::string path = "/" + std::string(40'000, 'p') + "/" + std::string(200, 'q');
    for (TPathEdit* field : {window.BEdtSourcePath, window.BEdtDestinationPath, window.BEdtLogFile}) {
        field->SetPathBytes(path);
        EXPECT_EQ(field->PathBytes(), path);
    }
    // Only the last digit counts: if the leading zeros filled the field and the 7 were cut off,
    // the number would read as 0.
    const QString number = QString(40'000, u'0') + u'7';
    window.EdtMaxAge->setText(number);
    EXPECT_EQ(window.EdtMaxAge->text(), number);
}

} // namespace
} // namespace quenby::app
