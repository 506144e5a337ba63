// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/AboutDialog.h"

#include "app/Version.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace zel {

// Builds a vertical layout: an icon and the product line in one row, the version line centred
// below, and a single OK button that accepts.
AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About ZEL"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(this);
    // Falls back to the style's computer icon when the application has no window icon, so the row
    // always shows a picture.
    const QIcon appIcon = QApplication::windowIcon().isNull()
        ? style()->standardIcon(QStyle::SP_ComputerIcon)
        : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(32, 32));
    row->addWidget(icon);
    row->addWidget(new QLabel(QStringLiteral("Quillon Version 3"), this), 1);
    layout->addLayout(row);
    auto *version = new QLabel(versionLine(), this);
    // The object name lets the version label be found by name among the dialog's children.
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString AboutDialog::versionLine()
{
    // versionText() followed by the fixed " CEF" and " x64" suffixes.
    return QString::fromStdString(versionText()) + QStringLiteral(" CEF") + QStringLiteral(" x64");
}

} // namespace zel
