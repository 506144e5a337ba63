// SPDX-License-Identifier: GPL-3.0-or-later
#include "bars/CAddressBox.h"

#include "bars/BarHost.h"
#include "config/Configuration.h"
#include "rules/BarButtons.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace zel {

// The configuration and the host are held by reference and must outlive the box.
CAddressBox::CAddressBox(const CZELConfiguration &config, BarHost &host, QWidget *parent)
    : QComboBox(parent)
    , m_config(config)
    , m_host(host)
{
    setObjectName(QStringLiteral("addressBox"));
    setEditable(true);
    // The list grows by the rules of enter(), never by the combo box's own insertion.
    setInsertPolicy(QComboBox::NoInsert);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumContentsLength(20);
    setMaxVisibleItems(20);
    // Completion would put list entries into the field while typing.
    setCompleter(nullptr);
    // At the start the home page is the list's only entry. Index -1 and the cleared field keep it
    // from appearing as typed text.
    addItem(QString::fromStdString(config.Browser.HomePage));
    setCurrentIndex(-1);
    lineEdit()->clear();
    // Read-only blocks typing in the field but not choosing from the drop-down, which still
    // navigates through activated.
    lineEdit()->setReadOnly(config.Browser.AddressBarReadOnly);
    // activated is emitted for a user's choice, not for setCurrentIndex, so changes made in code
    // never navigate.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { goToSelection(); });
}

void CAddressBox::keyPressEvent(QKeyEvent *event)
{
    // Both Return and keypad Enter end here and are accepted, so QComboBox's own Enter handling
    // never runs and never inserts or selects an entry.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        enter((event->modifiers() & Qt::ControlModifier) != 0);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CAddressBox::enter(bool ctrl)
{
    const std::string text = lineEdit()->text().toStdString();
    const AddressEnter decision = decideAddressEnter(m_config, text, ctrl);
    switch (decision.Action) {
    case AddressAction::Nothing:
        return;
    case AddressAction::Override:
        // The keyword must not stay visible, nor reach the list or a page.
        lineEdit()->clear();
        m_host.runOverrideCommand();
        return;
    case AddressAction::Navigate:
        m_host.navigateTo(decision.Text);
        // The list check runs on the entries as they were before this text, and after the host has
        // been asked to navigate.
        if (addressJoinsList(entries(), decision.Text))
            addItem(QString::fromStdString(decision.Text));
        return;
    }
}

void CAddressBox::goToSelection()
{
    // With no current entry the text is empty and nothing navigates.
    const QString text = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    if (!text.isEmpty())
        m_host.navigateTo(text.toStdString());
}

void CAddressBox::setAddressText(const std::string &address)
{
    // Only the field changes; the list keeps its entries.
    lineEdit()->setText(QString::fromStdString(address));
}

std::vector<std::string> CAddressBox::entries() const
{
    std::vector<std::string> list;
    // In list order: the home page first, then entered addresses oldest to newest.
    for (int i = 0; i < count(); ++i)
        list.push_back(itemText(i).toStdString());
    return list;
}

} // namespace zel
