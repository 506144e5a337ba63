// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace zel {

class BarHost;
class CZELConfiguration;

// The address box: an editable drop-down of addresses, [Browser] HomePage first, newest last.
// Enter takes the typed text (the override keyword, Ctrl+Enter completion, then the view's
// navigation, which passes the access decision like any link) and adds it to the list when no
// entry begins with it; choosing an entry of the list navigates to it and leaves the list as it
// is. [Browser] AddressBarReadOnly makes the field read-only. UI thread only.
class CAddressBox : public QComboBox {
    Q_OBJECT
public:
    CAddressBox(const CZELConfiguration &config, BarHost &host, QWidget *parent = nullptr);

    // Enter (commands 32819 and OK): ctrl tells whether Ctrl is held.
    void enter(bool ctrl);
    // The selected entry of the list (command 32820 and a choice in the drop-down).
    void goToSelection();
    // The page address of the active view.
    void setAddressText(const std::string &address);
    std::vector<std::string> entries() const;

protected:
    // The combo box has the keyboard focus (its line edit's focus proxy), so a key a person
    // presses arrives here; QComboBox hands it on to the line edit's event() directly, past
    // any filter on the line edit.
    void keyPressEvent(QKeyEvent *event) override;

private:
    const CZELConfiguration &m_config;
    BarHost &m_host;
};

} // namespace zel
