// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace zel {

// "About ZEL": the product line and the version text of the program with its engine and
// architecture.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    static QString versionLine(); // "3.05.<build> CEF x64"
};

} // namespace zel
