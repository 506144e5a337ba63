// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabs/contract/TabEffects.h"

#include "dialogs/MessageBoxes.h"
#include "tabs/contract/BrowserTab.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <variant>

namespace zel {

namespace {
// Overloaded merges the lambdas below into one visitor with one call operator per effect type, so
// std::visit does not compile when an alternative of AccessEffect has no handler.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// The deduction guide lets Overloaded { ... } be written without naming the lambda types.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace

void runAccessEffects(BrowserTab &tab, const std::vector<AccessEffect> &effects)
{
    // A QPointer to the tab's widget turns null when the widget is destroyed. It is checked before
    // every effect because an effect such as the close of a denied page may destroy the tab, and
    // the remaining effects must not touch it.
    const QPointer<QWidget> alive(tab.tabWidget());
    for (const AccessEffect &effect : effects) {
        if (!alive)
            return; // an effect closed this tab
        std::visit(
            Overloaded {
                [&tab](const DebugMessageBoxEffect &e) {
                    showOwnedMessageBox(tab.tabWidget(), e.Text, e.Caption);
                },
                [&tab](const MessageDialogEffect &e) { tab.showMessagePage(e.Source, e.UrlText); },
                [&tab](const NavigateEffect &e) { tab.Navigate(e.Url); },
                // The hand-over goes from each engine's tab to the other's only.
                [&tab](const OpenInIEEffect &e) {
                    if (!tab.isIETab())
                        tab.openInOtherEngine(e.Url);
                },
                [&tab](const OpenInChromiumEffect &e) {
                    if (tab.isIETab())
                        tab.openInOtherEngine(e.Url);
                },
                [&tab](const PdfViewerEffect &e) {
                    tab.showPdf(e.Url, e.Viewer == PdfViewerKind::Internal);
                },
                [&tab](const FileOpenDialogEffect &e) { tab.openDownloadDialog(e.Url); },
                // The engine runs no plug-in content and keeps no plug-in files.
                [](const PurgeFlashCacheEffect &) {},
                [&tab](const CloseFrameEffect &e) { tab.closeDeniedPage(e.StopLoad); },
            },
            effect);
    }
}

void runAccessEffectsLater(BrowserTab &tab, std::vector<AccessEffect> effects)
{
    if (effects.empty())
        return;
    // With the widget as the timer's context, Qt drops the call when the widget is destroyed
    // before the zero timer fires. The effects are moved into the lambda, and the tab itself is
    // reached by reference only inside it.
    QTimer::singleShot(0, tab.tabWidget(),
        [&tab, effects = std::move(effects)] { runAccessEffects(tab, effects); });
}

std::vector<AccessEffect> popupEffects(const std::vector<AccessEffect> &effects)
{
    std::vector<AccessEffect> kept;
    for (const AccessEffect &effect : effects) {
        // Every effect but the window close is copied, in order, and an empty list gives an empty
        // list.
        if (!std::holds_alternative<CloseFrameEffect>(effect))
            kept.push_back(effect);
    }
    return kept;
}

} // namespace zel
