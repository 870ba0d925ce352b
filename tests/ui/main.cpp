// The window tests run the real form on Qt's offscreen platform, in one application object.
#include <QApplication>
#include <csignal>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    std::signal(SIGXFSZ, SIG_IGN);  // as the program does: a size limit is a failed write
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
