#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Every test binary gets an application object, so Qt SerialPort and widgets work; no test
// needs a display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
