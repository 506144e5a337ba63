// SPDX-License-Identifier: GPL-3.0-or-later
#include "bars/FrameStatusBar.h"

#include "bars/BarHost.h"
#include "bars/BarIcons.h"
#include "config/Configuration.h"
#include "platform/Text.h"
#include "timers/SessionTimers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTime>

namespace zel {

namespace {

// Icons are drawn at this square size, and setPaneWidth reserves this size plus 2 pixels beside
// the text while a pane's icon is shown.
constexpr int kIconSize = 16;
// The indicator ids of the panes, sent as commands on a double click.
constexpr int kIndicators[] = { 0, 3101, 3103, 3106, 3105, 3104, 3107 };
// Indexed by the Pane enum, like kIndicators. A width of 0 hides the pane, so the clock stays
// hidden unless it is configured. The message pane's 200 serves as its minimum width.
constexpr int kWidths[] = { 200, 120, 20, 35, 35, 55, 0 };

const char *const kIdleIcon = "network-idle";
const char *const kLoadingIcon = "network-transmit-receive";
const char *const kSecureIcon = "security-high";
const char *const kZoomIcon = "zoom-original";
const char *const kActivityIcon = "appointment-soon";
const char *const kInactivityIcon = "user-idle";
const char *const kPopupIcon = "changes-prevent";
const char *const kHighlightIcon = "edit-find";

} // namespace

StatusPane::StatusPane(int indicator, int width, QWidget *parent)
    : QFrame(parent)
    , m_indicator(indicator)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    // For example, the security pane's indicator 3103 gives the object name "pane3103".
    setObjectName(QStringLiteral("pane%1").arg(indicator));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    m_icon->setFixedSize(kIconSize, kIconSize);
    // The icon starts hidden, so the first setPaneWidth reserves no icon space.
    m_icon->hide();
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    // A blank rather than an empty text. Before the first timer tick, a clock with no configured
    // width is sized by the width of this blank.
    m_text->setText(QStringLiteral(" "));
    setPaneWidth(width);
}

void StatusPane::setText(const QString &text)
{
    m_text->setText(text);
}

QString StatusPane::text() const
{
    return m_text->text();
}

void StatusPane::setIconName(const QString &name)
{
    m_iconName = name;
    if (name.isEmpty()) {
        m_icon->clear();
        m_icon->hide();
        return;
    }
    // The width is not recomputed here. Callers that change whether an icon shows call
    // setPaneWidth afterwards, so that the icon space is counted.
    m_icon->setPixmap(themeIcon(name).pixmap(kIconSize, kIconSize));
    m_icon->show();
}

bool StatusPane::hasIcon() const
{
    return !m_icon->isHidden();
}

void StatusPane::setPaneWidth(int width)
{
    m_width = width;
    // The icon sits beside the text and is not part of the configured width.
    const int icon = m_icon->isHidden() ? 0 : kIconSize + 2;
    // A pane's outer width is its configured width, plus 18 while the icon shows, plus 4 for the
    // margins. For example, 35 with an icon gives 57, and 35 without one gives 39. Zero or a
    // negative width fixes the pane at 0 and hides it.
    setFixedWidth(width <= 0 ? 0 : width + icon + 4);
    setVisible(width > 0);
}

void StatusPane::setAlarm(bool alarm)
{
    // Returning early skips the style-sheet update when nothing changes, because the countdowns
    // set the alarm on every tick.
    if (m_alarm == alarm)
        return;
    m_alarm = alarm;
    // An empty style sheet returns the text to the default colours.
    m_text->setStyleSheet(
        alarm ? QStringLiteral("color: rgb(255, 0, 0); background: white;") : QString());
}

int StatusPane::textWidth(const QString &text) const
{
    return m_text->fontMetrics().horizontalAdvance(text);
}

void StatusPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler runs first. The pane then always reports its indicator, and the bar decides
    // what to do with it.
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked(m_indicator);
}

FrameStatusBar::FrameStatusBar(const CZELConfiguration &config, BarHost &host, QWidget *parent)
    : QStatusBar(parent)
    , m_config(config)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(false);
    // The panes are built in enum order, so m_panes, kIndicators and kWidths share one index.
    for (int i = 0; i < PaneCount; ++i) {
        m_panes[i] = new StatusPane(kIndicators[i], kWidths[i], this);
        // The lambda holds host by reference for as long as the pane lives. Indicator 0 belongs to
        // the message pane.
        connect(m_panes[i], &StatusPane::doubleClicked, this, [&host](int indicator) {
            // The message pane has no command of its own.
            if (indicator != 0)
                host.onBarCommand(indicator);
        });
    }
    StatusPane *message = m_panes[Message];
    // setPaneWidth fixed the message pane at 204 pixels. These two calls replace that fixed width
    // with a range from 200 upwards, so the pane can take the stretch.
    message->setMinimumWidth(kWidths[Message]);
    message->setMaximumWidth(QWIDGETSIZE_MAX);
    message->setFrameShape(QFrame::NoFrame);
    m_popupIcon = new QLabel(message);
    m_popupIcon->setObjectName(QStringLiteral("popupBlocked"));
    m_popupIcon->setPixmap(themeIcon(QLatin1String(kPopupIcon)).pixmap(kIconSize, kIconSize));
    m_popupIcon->hide();
    // Index 1 places the pop-up icon between the pane's own icon at index 0 and its text.
    static_cast<QHBoxLayout *>(message->layout())->insertWidget(1, m_popupIcon);
    addWidget(message, 1);
    // The permanent widgets sit on the right in enum order, from progress through to the clock.
    for (int i = Progress; i < PaneCount; ++i)
        addPermanentWidget(m_panes[i]);

    // The message pane starts as "Ready" with the idle icon.
    setMessage({});
    setLoading(false);
    m_panes[Security]->setToolTip(QStringLiteral("Security"));
    const bool icons = config.Browser.ShowStatusBarIcons;
    if (icons) {
        m_panes[Activity]->setIconName(QLatin1String(kActivityIcon));
        m_panes[Inactivity]->setIconName(QLatin1String(kInactivityIcon));
    }
    // These run after the icons are set, so the icon space is counted: 35 becomes 57 when icons
    // are shown.
    m_panes[Activity]->setPaneWidth(kWidths[Activity]);
    m_panes[Inactivity]->setPaneWidth(kWidths[Inactivity]);
    if (config.Activity.ActivityTimer)
        m_panes[Activity]->setToolTip(QStringLiteral("Activity timer"));
    if (config.Inactivity.InactivityTimer)
        m_panes[Inactivity]->setToolTip(QStringLiteral("Inactivity timer"));
    // The zoom icon is set before setZoomPercent sizes the pane, so its width includes the icon.
    m_panes[Zoom]->setIconName(QLatin1String(kZoomIcon));
    m_panes[Zoom]->setToolTip(
        QStringLiteral("Zoom Level: Ctrl + Mouse Wheel to Zoom (Double click to reset)"));
    setZoomPercent(100);
    if (config.Browser.ShowStatusBarTime) {
        m_panes[Clock]->setToolTip(QStringLiteral("Current Time"));
        const int width = config.Browser.StatusBarTimeWidth;
        // The clock's text is still the constructor's blank here. Without a configured width, the
        // first updateTimerPanes gives the pane its real width.
        m_panes[Clock]->setPaneWidth(
            width > 0 ? width : m_panes[Clock]->textWidth(m_panes[Clock]->text()));
    }
}

void FrameStatusBar::setMessage(const QString &text)
{
    m_panes[Message]->setText(text.isEmpty() ? QStringLiteral("Ready") : text);
}

void FrameStatusBar::setLoading(bool loading)
{
    m_loading = loading;
    // Setting either of these icons replaces the highlighting icon.
    m_panes[Message]->setIconName(QLatin1String(loading ? kLoadingIcon : kIdleIcon));
}

void FrameStatusBar::setHighlighting()
{
    m_panes[Message]->setIconName(QLatin1String(kHighlightIcon));
}

void FrameStatusBar::setPopupBlocked(bool blocked)
{
    m_popupIcon->setVisible(blocked);
}

bool FrameStatusBar::popupBlocked() const
{
    return !m_popupIcon->isHidden();
}

void FrameStatusBar::setProgress(int percent)
{
    // Only 1 to 99 shows a bar. Both 0 and 100, and any value outside that range, remove it.
    if (percent > 0 && percent < 100) {
        if (!m_progress) {
            m_progress = new QProgressBar(m_panes[Progress]);
            m_progress->setRange(0, 100);
            m_progress->setTextVisible(false);
            // The bar is a plain child of the progress pane, not in its layout. It is placed once,
            // inset 1 pixel at the sides and 2 at the top and bottom.
            m_progress->setGeometry(m_panes[Progress]->contentsRect().adjusted(1, 2, -1, -2));
            m_progress->show();
        }
        m_progress->setValue(percent);
        return;
    }
    // Deleting a null pointer does nothing, so repeated calls that clear the bar are harmless.
    delete m_progress;
    m_progress = nullptr;
}

void FrameStatusBar::setSecureAddress(const std::string &address)
{
    StatusPane *pane = m_panes[Security];
    const bool secure
        = address.size() >= 8 && platform::equalsIgnoreCase(address.substr(0, 8), "https://");
    pane->setIconName(secure ? QLatin1String(kSecureIcon) : QString());
    // The width is reapplied after the icon changes: 42 pixels with the icon, 24 without it.
    pane->setPaneWidth(kWidths[Security]);
    pane->setToolTip(secure ? QStringLiteral("Secure") : QString());
}

void FrameStatusBar::setZoomPercent(int percent)
{
    StatusPane *pane = m_panes[Zoom];
    const QString text = QStringLiteral(" %1% ").arg(percent);
    // For example, 100 gives the text " 100% ". The pane's width becomes that text's width plus
    // 22, then plus 18 for the icon and 4 for the margins.
    pane->setPaneWidth(pane->textWidth(text) + 22);
    pane->setText(text);
}

void FrameStatusBar::updateCountdown(
    StatusPane *pane, bool shown, int countdown, int fullSeconds, const QString &icon)
{
    // A countdown that is switched off or hidden in the configuration leaves its pane exactly as
    // it was.
    if (!shown)
        return;
    const CountdownPane state = countdownPane(countdown, fullSeconds);
    const QString text = QString::fromStdString(state.Text);
    pane->setIconName(state.Visible && m_config.Browser.ShowStatusBarIcons ? icon : QString());
    pane->setText(text);
    pane->setAlarm(state.Red);
    if (state.Visible)
        pane->setPaneWidth(pane->textWidth(text) + 22);
}

void FrameStatusBar::updateTimerPanes(const SessionTimers *timers, const std::tm &localTime)
{
    // Without timers, only the countdown panes are skipped; the clock still updates.
    if (timers) {
        updateCountdown(m_panes[Activity],
            m_config.Activity.ActivityTimer && m_config.Browser.ShowActivityTimer,
            timers->ActivityCountdown, m_config.Activity.ActivitySeconds,
            QLatin1String(kActivityIcon));
        updateCountdown(m_panes[Inactivity],
            m_config.Inactivity.InactivityTimer && m_config.Browser.ShowInactivityTimer,
            timers->InactivityCountdown, m_config.Inactivity.InactivitySeconds,
            QLatin1String(kInactivityIcon));
    }
    if (!m_config.Browser.ShowStatusBarTime)
        return;
    const std::string &format = m_config.Browser.StatusBarTimeFormat;
    const QString text = format.empty() ? shortClockText(QLocale(), localTime)
                                        : QString::fromStdString(clockPaneText(format, localTime));
    StatusPane *clock = m_panes[Clock];
    clock->setText(text);
    const int width = m_config.Browser.StatusBarTimeWidth;
    // A configured width wins. Otherwise the pane follows the width of this tick's text.
    clock->setPaneWidth(width > 0 ? width : clock->textWidth(text));
}

QString FrameStatusBar::shortClockText(const QLocale &locale, const std::tm &localTime)
{
    QTime time(localTime.tm_hour, localTime.tm_min);
    if (!time.isValid())
        return QStringLiteral(" ??:?? ");
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Seconds with the separator before them, then the AM/PM marker with its blanks.
    format.remove(QRegularExpression(QStringLiteral("[^hHmaApPt]?s+")));
    // Any case of the marker's letters (newer locale data writes "Ap", the locale's own case),
    // and any blank around it (newer data puts a narrow no-break space before it).
    const QRegularExpression marker(
        QStringLiteral("\\s*[Aa][Pp]?\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    // For example, the format "h:mm:ss AP" loses ":ss" in the previous step. This step finds the
    // marker and removes it with its blanks, leaving "h:mm".
    const bool twelveHours = format.contains(marker);
    format.remove(marker);
    format.remove(QRegularExpression(
        QStringLiteral("\\s*t+\\s*"), QRegularExpression::UseUnicodePropertiesOption));
    format = format.trimmed();
    // Without the marker Qt would count the hours to 23; the locale's clock counts to 12.
    if (twelveHours) {
        // Hour 0 becomes 12, 13 becomes 1, and 12 stays 12.
        const int hour = localTime.tm_hour % 12 == 0 ? 12 : localTime.tm_hour % 12;
        time = QTime(hour, localTime.tm_min);
    }
    // The padding matches the fallback text, which also has one blank on each side.
    return QLatin1Char(' ') + locale.toString(time, format) + QLatin1Char(' ');
}

} // namespace zel
