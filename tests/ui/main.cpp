// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/EngineProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    // Headless defaults when the caller has not chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // Cameras and microphones of the engine's own that give pictures and sound (the machine
    // may have none); what a page may use of them is still asked as with real ones.
    const std::string flags = std::string(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
        + " --use-fake-device-for-media-stream";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    QTemporaryDir runtime(QDir::tempPath() + "/zel-ui-runtime-XXXXXX");
    if (!std::getenv("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    // The engine's default folders of named profiles, which the program clears, are this
    // process's own: tests run side by side.
    QTemporaryDir data(QDir::tempPath() + "/zel-ui-data-XXXXXX");
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    zel::prepareEngineProcess(argc, argv);
    zel::applySandboxRule();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
