// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include <utility>

namespace zel {

FindDialog::FindDialog(QWidget *owner)
    : QDialog(owner)
    , m_text(new QLineEdit(this))
    , m_matchCase(new QCheckBox(tr("Match &case"), this))
    , m_up(new QRadioButton(tr("&Up"), this))
    , m_down(new QRadioButton(tr("&Down"), this))
    , m_findNext(new QPushButton(tr("&Find Next"), this))
{
    setWindowTitle(tr("Find"));
    // The dialog is modeless and deletes itself on close, so an owner must drop its pointer when
    // closed() arrives.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *label = new QLabel(tr("Fi&nd what:"), this);
    label->setBuddy(m_text);
    auto *close = new QPushButton(tr("Close"), this);
    m_findNext->setDefault(true);
    // The field starts empty, so Find Next starts disabled; textChanged enables it once there is
    // text.
    m_findNext->setEnabled(false);
    m_down->setChecked(true);

    auto *direction = new QGroupBox(tr("Direction"), this);
    auto *directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    // The text field spans columns 1 and 2; the button column (3) spans both rows.
    grid->addWidget(m_text, 0, 1, 1, 2);
    grid->addWidget(m_matchCase, 1, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(direction, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(close);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 2, 1);

    connect(m_text, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_findNext->setEnabled(!text.isEmpty()); });
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        // This is checked again so that an empty search is never emitted.
        if (!text().isEmpty())
            Q_EMIT findNext(text(), searchDown(), matchCase());
    });
    // Close goes through reject and so through done, as Esc and the close box do.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString FindDialog::text() const
{
    return m_text->text();
}

bool FindDialog::matchCase() const
{
    return m_matchCase->isChecked();
}

bool FindDialog::searchDown() const
{
    return m_down->isChecked();
}

void FindDialog::done(int result)
{
    // Every way of closing reaches done; the flag keeps closed() to a single emission even if done
    // runs again.
    if (!m_closedReported) {
        m_closedReported = true;
        Q_EMIT closed();
    }
    QDialog::done(result);
}

void PageFinder::findNext(QWebEnginePage *page, const QString &text, bool down, bool matchCase,
    std::function<void(int matches)> found)
{
    if (!page)
        return;
    QWebEnginePage::FindFlags flags;
    if (!down)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    // The engine would continue the running search under its old case rule. An empty search ends
    // it, so a changed rule starts anew. Example: "a" found without case, then Match case is
    // ticked: the empty call comes first, and the next call is a fresh case-sensitive search.
    if (m_searching && matchCase != m_matchCase)
        page->findText(QString());
    // The callback is moved into the engine's result handler and gets the match count of the whole
    // page.
    if (found)
        page->findText(text, flags, [found = std::move(found)](const QWebEngineFindTextResult &r) {
            found(r.numberOfMatches());
        });
    else
        page->findText(text, flags);
    // The rule is remembered so the next call can compare against it.
    m_matchCase = matchCase;
    m_searching = true;
}

void PageFinder::stop(QWebEnginePage *page)
{
    // An empty search stops finding and clears the selection of the last match.
    if (page)
        page->findText(QString());
    // The search counts as stopped even when no page was given.
    m_searching = false;
}

} // namespace zel
