// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zel {

// The modeless find dialog of a Chromium tab: the text, "Match case", the direction (Down
// preset) and Find Next. It only reports; the view searches. Closing it in any way (Close,
// Esc, the close box) reports closed() once, and the dialog deletes itself.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget *owner);

    QString text() const;
    bool matchCase() const;
    bool searchDown() const;

    QLineEdit *textField() const { return m_text; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QRadioButton *upButton() const { return m_up; }
    QRadioButton *downButton() const { return m_down; }
    QPushButton *findNextButton() const { return m_findNext; }

Q_SIGNALS:
    void findNext(const QString &text, bool down, bool matchCase);
    void closed();

protected:
    void done(int result) override;

private:
    QLineEdit *m_text;
    QCheckBox *m_matchCase;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_findNext;
    bool m_closedReported = false;
};

} // namespace zel
