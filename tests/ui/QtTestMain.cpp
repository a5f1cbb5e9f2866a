// GoogleTest main for tests that need a QApplication; headless unless the
// caller chose a platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's own settings must not change what the tests see.
  QTemporaryDir userConfig;
  qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
  // Every window keeps a frame history in the per-user data folder: the
  // tests' frames go into a folder of their own, never the user's.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
