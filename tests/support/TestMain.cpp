#include <QApplication>
#include <gtest/gtest.h>

// One main for every test program; GUI tests run on the offscreen platform (set by ctest).
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
