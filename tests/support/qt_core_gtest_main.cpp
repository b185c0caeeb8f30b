// GoogleTest entry point for tests that must run with no widgets at all: a QCoreApplication
// gives them timers and serial ports, and any widget they made would fail at once.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
