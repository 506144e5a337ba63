// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/HtmlDialogRules.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QStackedLayout;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace zel {

class CZELConfiguration;
class KeywordAttempts;

namespace detail {
// The one object a dialog page's helper script may call: a click on one of the page's
// buttons, with the values of the dialog's inputs at that moment (id -> value). It lives in
// the page's isolated script world, where the page's own scripts cannot reach it.
class HtmlDialogBridge : public QObject {
    Q_OBJECT
public:
    explicit HtmlDialogBridge(
        std::function<void(const QString &, const QVariantMap &)> onClick, QObject *parent)
        : QObject(parent)
        , m_onClick(std::move(onClick))
    {
    }
    Q_INVOKABLE void clicked(const QString &id, const QVariantMap &inputs)
    {
        m_onClick(id, inputs);
    }

private:
    std::function<void(const QString &, const QVariantMap &)> m_onClick;
};
} // namespace detail

// The modal HTML message dialog every administrator-worded message uses: it shows the page
// named by SourceName (a file name or an address), counts down and ends itself when AutoClose
// is set, and ends with DialogResult Ok, Cancel or, for an empty source, NoSource without any
// window.
//
// The page contract (every element optional): "ButtonOK", "ButtonCancel", "ButtonOverride"
// (clicks), "password" (its value read back on OK and Override), "url" (receives UrlText as
// its text once the page has loaded), "DialogWidth"/"DialogHeight" (client size) and
// "DialogTop"/"DialogLeft" (screen position), read from their "value" attributes; size and
// position apply only when both of their values are above 0.
//
// The page runs in an off-the-record profile of its own. The dialog's helper script and its
// channel object live in an isolated script world; the page's scripts reach nothing of the
// program. Only a person's clicks on the source document itself count: a page the source
// links to, or a script's synthetic click, ends nothing. The page's navigations pass the
// caller's access check (the source itself excepted); it has no context menu, no file dialog
// and no new windows. Wrong override keywords are slowed down after three (KeywordAttempts).
// Ctrl+N, Ctrl+O and Ctrl+P are swallowed; Esc, the close box and "ButtonCancel" end with Cancel
// unless CloseDisabled is set (the countdown still ends the dialog).
//
// The text size follows [Browser] DefaultFontSize (see textPixelSizeForStep), scroll bars
// [Dialogs] DisableScrollBars, the z-order [Dialogs] AlwaysOnTop, the countdown
// [Dialogs] DialogSeconds; "ButtonOverride" compares the password with
// [Overrides] DisableFilters, exactly, and runs the override action when they are equal.
//
// UI thread only. One object per showing.
class CHtmlDlg : public QDialog {
    Q_OBJECT
public:
    CHtmlDlg(const CZELConfiguration &config, std::string source, bool autoClose,
        std::string urlText, QWidget *parent = nullptr);
    ~CHtmlDlg() override;

    // Set by the caller before showing.
    bool CloseDisabled = false;
    // What a matching "ButtonOverride" does before the dialog ends with Ok (the URL filter
    // toggle). Without one, a matching keyword only ends the dialog.
    void setOverrideAction(std::function<void()> action) { m_overrideAction = std::move(action); }
    // The access decision for the pages the dialog's page leads to (links, frames): true lets a
    // navigation go on. The source itself is never asked about. Without a check every
    // navigation goes on.
    using NavigationCheck = std::function<bool(const std::string &url, bool isMainFrame)>;
    void setNavigationCheck(NavigationCheck check) { m_navigationCheck = std::move(check); }
    // The count of wrong override keywords this dialog adds to: the session's, shared with the
    // override dialog, so that going from one to the other gives no further tries. It must
    // outlive the dialog. Without one, the program-wide count (programKeywordAttempts).
    void setKeywordAttempts(KeywordAttempts *attempts) { m_keywordAttempts = attempts; }

    // Shows the dialog modally; NoSource at once for an empty source.
    DialogResult DoModal();
    // Shows the dialog window-modal without waiting; finished() reports the result (a DialogResult
    // value). Returns false (and shows nothing) for an empty source.
    bool start();

    const std::string &SourceName() const { return m_source; }
    bool AutoClose() const { return m_autoClose; }
    const std::string &UrlText() const { return m_urlText; }
    const std::string &PasswordText() const { return m_password; }
    const std::string &PageTitle() const { return m_pageTitle; }
    // The address the source name stands for: addresses as written, file names as file URLs;
    // the text after a "?" of a file name is the page's query unless a file has the whole name.
    static QUrl sourceUrl(const std::string &source);

    QWebEnginePage *page() const { return m_page; }
    // The page of the source has finished loading and its elements have been applied.
    bool pageCompleted() const { return m_completed; }

Q_SIGNALS:
    void pageApplied();

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // The page contract of a dialog class: the ids of the inputs whose values a button click
    // reads ("password") and whether Enter typed into a text field of the page clicks
    // "ButtonOK" (no), both asked for when the dialog starts; the texts written into elements
    // each time a page has loaded ("url" gets UrlText).
    virtual QStringList contractInputs() const;
    virtual std::vector<std::pair<QString, std::string>> contractTexts() const;
    virtual bool enterClicksOK() const { return false; }
    // A person's click on a contract button of the source document (or Enter, see above),
    // with the inputs of contractInputs; the dialog has not ended yet.
    virtual void onButton(const QString &id, const QVariantMap &inputs);
    void end(DialogResult result);

private:
    void initialise();
    bool allowsNavigation(const QUrl &url, bool isMainFrame);
    void onLoadFinished(bool ok);
    void applyElements(const QVariant &values);
    void onClick(const QString &id, const QVariantMap &inputs);
    void onTick();
    void watchKeys(QObject *object);
    bool swallowedKey(const QKeyEvent *key) const;

    const CZELConfiguration &m_config;
    std::string m_source;
    bool m_autoClose;
    std::string m_urlText;
    std::string m_password;
    std::string m_pageTitle;
    std::function<void()> m_overrideAction;
    NavigationCheck m_navigationCheck;
    KeywordAttempts *m_keywordAttempts = nullptr;
    bool m_sourceLoaded = false;
    QUrl m_sourceDocument; // the source's address once loaded, without its fragment

    QStackedLayout *m_stack = nullptr;
    QLabel *m_placeholder = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    QWebChannel *m_channel = nullptr;
    detail::HtmlDialogBridge *m_bridge = nullptr;
    QTimer m_tick;
    QElapsedTimer m_started;
    int m_seconds = 0;
    bool m_initialised = false;
    bool m_completed = false;
    bool m_ended = false;
};

} // namespace zel
