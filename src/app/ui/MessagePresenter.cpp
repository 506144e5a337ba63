// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace zel::ui {

namespace {

bool g_installed = false;

// Maps the platform icon onto Qt's, with Error shown as Critical. The return after the switch
// covers a value that matches none of the enumerators.
QMessageBox::Icon toQt(platform::MessageIcon icon)
{
    using platform::MessageIcon;
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Shows the box modally and turns the pressed button into a platform result. Only YesNo is told
// apart: every other button set gets a single OK and answers Ok. Closing a Yes/No box without
// pressing Yes (Escape or the close button) answers No.
platform::MessageResult exec(QMessageBox &box, platform::MessageButtons buttons)
{
    using namespace zel::platform;
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageResult::Ok;
}

} // namespace

void installMessagePresenter()
{
    using namespace zel::platform;
    // Set once and never cleared, so showOwnedMessageBox shows boxes from here on.
    g_installed = true;
    // This box has no parent and takes its title from the application's display name.
    // showOwnedMessageBox instead takes its owner and caption from the caller.
    setMessagePresenter([](const std::string &text, MessageIcon icon, MessageButtons buttons) {
        QMessageBox box;
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setText(QString::fromStdString(text));
        box.setIcon(toQt(icon));
        return exec(box, buttons);
    });
}

bool messagePresenterInstalled()
{
    return g_installed;
}

platform::MessageResult showOwnedMessageBox(QWidget *owner, const std::string &text,
                                            const std::string &caption,
                                            platform::MessageButtons buttons,
                                            platform::MessageIcon icon)
{
    // Written before the check below, so the text reaches stderr even when no box is shown.
    std::fprintf(stderr, "%s\n", platform::oneLine(text).c_str());
    std::fflush(stderr);
    if (!g_installed)
        return buttons == platform::MessageButtons::YesNo ? platform::MessageResult::No
                                                          : platform::MessageResult::Ok;
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setIcon(toQt(icon));
    return exec(box, buttons);
}

} // namespace zel::ui
