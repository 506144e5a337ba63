// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QLocale>
#include <QStatusBar>

#include <ctime>
#include <string>

class QLabel;
class QProgressBar;

namespace zel {

class BarHost;
class CZELConfiguration;
class SessionTimers;

// One pane of the status bar: an optional icon and a text, a fixed width.
class StatusPane : public QFrame {
    Q_OBJECT
public:
    StatusPane(int indicator, int width, QWidget *parent = nullptr);
    int indicator() const { return m_indicator; }
    void setText(const QString &text);
    QString text() const;
    void setIconName(const QString &name); // empty: no icon
    bool hasIcon() const;
    QString iconName() const { return m_iconName; }
    void setPaneWidth(int width);
    int paneWidth() const { return m_width; }
    // Red on white (the last seconds of a countdown), else the default colours.
    void setAlarm(bool alarm);
    bool alarm() const { return m_alarm; }
    // The width the text needs in the status bar's font.
    int textWidth(const QString &text) const;

Q_SIGNALS:
    void doubleClicked(int indicator);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_indicator;
    int m_width = 0;
    bool m_alarm = false;
    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_text;
};

// The status bar of a window: seven panes in order: 0 messages (stretching, the loading icon and
// the blocked pop-up icon), 1 the load progress, 2 the page's security, 3 the activity countdown,
// 4 the inactivity countdown, 5 the zoom (a double click resets it), 6 the clock. A double click
// on a pane sends its indicator id to the host as a command. UI thread only.
class FrameStatusBar : public QStatusBar {
    Q_OBJECT
public:
    enum Pane { Message, Progress, Security, Activity, Inactivity, Zoom, Clock, PaneCount };

    FrameStatusBar(const CZELConfiguration &config, BarHost &host, QWidget *parent = nullptr);

    StatusPane *pane(int index) const { return m_panes[index]; }
    QProgressBar *progressBar() const { return m_progress; }

    // Pane 0: the page's status text; empty gives "Ready".
    void setMessage(const QString &text);
    // Pane 0's icon: the loading icon while a page loads, the idle icon otherwise.
    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    // Pane 0's icon while the book numbers of a page are being marked up (setLoading ends it).
    void setHighlighting();
    // A window that a page wanted to open was blocked (pane 0 shows the icon until cleared).
    void setPopupBlocked(bool blocked);
    bool popupBlocked() const;
    // Pane 1: a progress bar for 0 < percent < 100, none otherwise.
    void setProgress(int percent);
    // Pane 2 from the page's address: "Secure" with its icon for https addresses (any case),
    // else cleared.
    void setSecureAddress(const std::string &address);
    // Pane 5: " <percent>% ", the text's width plus 22 pixels.
    void setZoomPercent(int percent);
    // Panes 3, 4 and 6 on each tick of the window's timer: the countdowns of timers (none
    // without one) and the clock at localTime.
    void updateTimerPanes(const SessionTimers *timers, const std::tm &localTime);

    // The clock text without a configured format: the locale's short time format without
    // seconds and without the AM/PM marker, one blank on each side.
    static QString shortClockText(const QLocale &locale, const std::tm &localTime);

private:
    void updateCountdown(
        StatusPane *pane, bool shown, int countdown, int fullSeconds, const QString &icon);

    const CZELConfiguration &m_config;
    StatusPane *m_panes[PaneCount] {};
    QLabel *m_popupIcon = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_loading = false;
};

} // namespace zel
