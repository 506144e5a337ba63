// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWebEnginePage;

namespace zel {

// The modeless find dialog of a tab: the text, "Match case", the direction (Down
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

// The search the find dialog drives on one page, for a tab of either engine. The engine goes on
// from the last match by itself when the same text is searched again, keeping that search's
// case rule: a changed rule starts a new search. Stopping clears the last match's selection.
class PageFinder {
public:
    // found gets the number of matches of the whole page.
    void findNext(QWebEnginePage *page, const QString &text, bool down, bool matchCase,
        std::function<void(int matches)> found = {});
    void stop(QWebEnginePage *page);
    // A search is under way (Find Next was pressed since the dialog opened or the last stop).
    bool searching() const { return m_searching; }

private:
    bool m_searching = false;
    bool m_matchCase = false; // the case rule of the search under way
};

} // namespace zel
