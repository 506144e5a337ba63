// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace zel {

namespace {

// Set by installMessagePresenter; until then showOwnedMessageBox only writes to stderr.
bool g_installed = false;

// Error maps to Qt's Critical icon; the last return covers values outside the enum.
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

// The answer for a box that got none: No for a Yes/No question, Ok for all others.
platform::MessageResult unanswered(platform::MessageButtons buttons)
{
    return buttons == platform::MessageButtons::YesNo ? platform::MessageResult::No
                                                      : platform::MessageResult::Ok;
}

// Runs a box made on the heap. Its owner may go while the box's loop runs (and take the box
// with it): the guard tells, and the box is deleted here only when it still exists.
platform::MessageResult run(QMessageBox *box, platform::MessageButtons buttons)
{
    using namespace zel::platform;
    QPointer<QMessageBox> guard(box);
    box->setStandardButtons(
        buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    // exec returns the standard button that ended the box.
    const int answer = box->exec();
    // A null guard means the box was deleted with its owner, so it is neither read nor deleted
    // again.
    if (!guard)
        return unanswered(buttons);
    delete box;
    if (buttons == MessageButtons::YesNo)
        return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    return MessageResult::Ok;
}

} // namespace

void installMessagePresenter()
{
    using namespace zel::platform;
    g_installed = true;
    // Presenter boxes have no owner and take the application's display name as caption.
    setMessagePresenter([](const std::string &text, MessageIcon icon, MessageButtons buttons) {
        auto *box = new QMessageBox;
        box->setWindowTitle(QApplication::applicationDisplayName());
        box->setText(QString::fromStdString(text));
        box->setIcon(toQt(icon));
        return run(box, buttons);
    });
}

bool messagePresenterInstalled()
{
    return g_installed;
}

platform::MessageResult showOwnedMessageBox(QWidget *owner, const std::string &text,
    const std::string &caption, platform::MessageButtons buttons, platform::MessageIcon icon)
{
    // The text always reaches stderr as one line, whether a box follows or not.
    std::fprintf(stderr, "%s\n", platform::oneLine(text).c_str());
    std::fflush(stderr);
    // Without an installed presenter no box is shown and the unanswered result comes back.
    if (!g_installed)
        return unanswered(buttons);
    auto *box = new QMessageBox(owner);
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(text));
    box->setIcon(toQt(icon));
    return run(box, buttons);
}

} // namespace zel
