// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MessagePresenter.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace zel::ui {

void installMessagePresenter()
{
    using namespace zel::platform;
    setMessagePresenter([](const std::string &text, MessageIcon icon, MessageButtons buttons) {
        QMessageBox box;
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setText(QString::fromStdString(text));
        switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        if (buttons == MessageButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            return box.exec() == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return MessageResult::Ok;
    });
}

} // namespace zel::ui
