// Window tests run on Qt's offscreen platform, in one QApplication for the whole program.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quenby"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
