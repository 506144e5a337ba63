// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CHtmlDlg.h"

#include "config/Configuration.h"
#include "config/IniValues.h"
#include "dialogs/OverrideCommand.h"
#include "platform/Paths.h"
#include "rules/HtmlDialogRules.h"
#include "rules/KeywordAttempts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVariantMap>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zel {

namespace {

// The dialog template is 320 by 200 dialog units; with the usual 8-point dialog font a unit
// is 6/4 pixels across and 13/8 pixels down.
constexpr int DefaultWidth = 320 * 6 / 4;
constexpr int DefaultHeight = 200 * 13 / 8;

constexpr quint32 HelperWorld = QWebEngineScript::ApplicationWorld;

// Runs in the isolated world of the dialog's page from the moment its document exists: one
// capturing click listener on the document (so buttons the page adds later count too) that
// reports the contract's buttons with the values of the dialog's inputs at that moment. Clicks
// before the channel is up are kept until it is. %1: the ids of the inputs read back; %2: whether
// Enter typed into a text field clicks "ButtonOK" (when the page has one).
const char *const HelperScript = R"JS(
(function (inputIds, enterClicksOK) {
    var bridge = null, pending = [];
    function connect() {
        if (bridge !== null || typeof qt === 'undefined' || !qt.webChannelTransport)
            return;
        bridge = false;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.zelDialog;
            pending.forEach(function (p) { bridge.clicked(p[0], p[1]); });
            pending = [];
        });
    }
    function send(id) {
        var inputs = {};
        inputIds.forEach(function (name) {
            var input = document.getElementById(name);
            inputs[name] = input && typeof input.value === 'string' ? input.value : '';
        });
        if (bridge)
            bridge.clicked(id, inputs);
        else
            pending.push([id, inputs]);
        connect();
    }
    document.addEventListener('click', function (event) {
        // Only a person's click counts: a page script's element.click() is not one.
        if (!event.isTrusted)
            return;
        for (var node = event.target; node && node.nodeType === 1; node = node.parentElement) {
            var id = node.id;
            if (id === 'ButtonOK' || id === 'ButtonCancel' || id === 'ButtonOverride') {
                event.preventDefault();
                send(id);
                return;
            }
        }
    }, true);
    if (enterClicksOK) {
        document.addEventListener('keydown', function (event) {
            var target = event.target;
            if (!event.isTrusted || event.key !== 'Enter' || event.repeat || !target
                || target.tagName !== 'INPUT' || !document.getElementById('ButtonOK'))
                return;
            var type = (target.type || '').toLowerCase();
            if (type === 'button' || type === 'submit' || type === 'reset' || type === 'image')
                return;
            event.preventDefault();
            send('ButtonOK');
        }, true);
    }
    connect();
    document.addEventListener('DOMContentLoaded', connect);
})(%1, %2);
)JS";

// Run in the same world once a page has loaded: writes the dialog's texts into their elements
// (%1: id -> text) and reads the four size and position values. Form fields give their current
// value, other elements their attribute.
const char *const CompletionScript = R"JS(
(function (texts) {
    Object.keys(texts).forEach(function (id) {
        var element = document.getElementById(id);
        if (element)
            element.textContent = texts[id];
    });
    var values = {};
    ['DialogHeight', 'DialogWidth', 'DialogTop', 'DialogLeft'].forEach(function (id) {
        var element = document.getElementById(id);
        if (!element)
            return;
        var value = typeof element.value === 'string' ? element.value
                                                      : element.getAttribute('value');
        if (value !== null)
            values[id] = String(value);
    });
    return values;
})(%1)
)JS";

// The dialog's page: its navigations ask the caller's check, and it offers no file dialog.
class DialogPage : public QWebEnginePage {
public:
    DialogPage(QWebEngineProfile *profile, std::function<bool(const QUrl &, bool)> allow)
        : QWebEnginePage(profile)
        , m_allow(std::move(allow))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return !m_allow || m_allow(url, isMainFrame);
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override
    {
        return {};
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<bool(const QUrl &, bool)> m_allow;
};

QUrl withoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

// A JSON text is a JavaScript literal; U+2028/9 are escaped by Qt's writer.
QString jsLiteral(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
QString jsLiteral(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString helperSource(const QStringList &inputIds, bool enterClicksOK)
{
    // Qt WebChannel ships its client library as a resource of the library itself.
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (library.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(library.readAll());
    return source + QLatin1Char('\n')
        + QString::fromLatin1(HelperScript)
              .arg(jsLiteral(QJsonArray::fromStringList(inputIds)),
                  enterClicksOK ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

CHtmlDlg::CHtmlDlg(const CZELConfiguration &config, std::string source, bool autoClose,
    std::string urlText, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
    , m_source(std::move(source))
    , m_autoClose(autoClose)
    , m_urlText(std::move(urlText))
{
    setWindowTitle(QStringLiteral("Dialog"));
    resize(DefaultWidth, DefaultHeight);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &CHtmlDlg::onTick);
}

CHtmlDlg::~CHtmlDlg()
{
    // The engine wants its pages gone before their profile.
    delete m_view;
    delete m_page;
    delete m_profile;
}

QUrl CHtmlDlg::sourceUrl(const std::string &source)
{
    if (isAddress(source))
        return QUrl(QString::fromStdString(source));
    const QString path = QString::fromStdString(platform::toNativeSeparators(source));
    // "denied.html?u=[URL]": a page of the administrator's that reads its query. A file whose
    // name really holds the "?" is taken whole.
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    if (mark > 0 && !QFileInfo::exists(path)) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(path.left(mark)).absoluteFilePath());
        url.setQuery(path.mid(mark + 1));
        return url;
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

DialogResult CHtmlDlg::DoModal()
{
    if (m_source.empty())
        return DialogResult::NoSource;
    initialise();
    // A dialog deleted while it runs (its owner went) reports Rejected.
    return exec() == static_cast<int>(DialogResult::Ok) ? DialogResult::Ok : DialogResult::Cancel;
}

bool CHtmlDlg::start()
{
    if (m_source.empty())
        return false;
    initialise();
    open();
    return true;
}

void CHtmlDlg::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;

    if (m_config.Dialogs.AlwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (CloseDisabled)
        setWindowFlag(Qt::WindowCloseButtonHint, false);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QLabel(QStringLiteral("Loading..."), this);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setAutoFillBackground(true);
    m_placeholder->setStyleSheet(QStringLiteral("background-color: #d3d3d3; color: black;"));
    m_stack->addWidget(m_placeholder);

    m_profile = new QWebEngineProfile(); // no storage name: off the record
    QPointer<CHtmlDlg> self(this);
    m_page = new DialogPage(m_profile, [self](const QUrl &url, bool isMainFrame) {
        return self && self->allowsNavigation(url, isMainFrame);
    });
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, !m_config.Dialogs.DisableScrollBars);
    // The administrator's pages are mostly files that link to or show things of the
    // network (a logo, a "back to the catalogue" link), as local pages of a dialog could.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    const int pixels = textPixelSizeForStep(m_config.Browser.DefaultFontSize);
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, pixels);
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, pixels * 13 / 16);

    QWebEngineScript helper;
    helper.setName(QStringLiteral("zel-dialog-contract"));
    helper.setSourceCode(helperSource(contractInputs(), enterClicksOK()));
    helper.setWorldId(HelperWorld);
    helper.setInjectionPoint(QWebEngineScript::DocumentCreation);
    helper.setRunsOnSubFrames(false);
    m_page->scripts().insert(helper);

    m_bridge = new detail::HtmlDialogBridge(
        [this](const QString &id, const QVariantMap &inputs) { onClick(id, inputs); }, this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("zelDialog"), m_bridge);
    m_page->setWebChannel(m_channel, HelperWorld);

    m_view = new QWebEngineView();
    m_view->setPage(m_page);
    // The engine's own menu would open links in new windows, save pages or show their source.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->installEventFilter(this);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_placeholder);

    connect(m_page, &QWebEnginePage::loadFinished, this, &CHtmlDlg::onLoadFinished);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (!m_autoClose && m_completed)
            setWindowTitle(title);
    });

    m_page->load(sourceUrl(m_source));

    if (m_autoClose) {
        m_seconds = m_config.Dialogs.DialogSeconds;
        m_started.start();
        m_tick.start();
    }
}

bool CHtmlDlg::allowsNavigation(const QUrl &url, bool isMainFrame)
{
    // The source itself (and the server's redirects of it) was chosen by the administrator.
    if (isMainFrame && !m_sourceLoaded)
        return true;
    if (!m_navigationCheck)
        return true;
    return m_navigationCheck(url.toString(QUrl::FullyEncoded).toStdString(), isMainFrame);
}

void CHtmlDlg::onLoadFinished(bool)
{
    if (m_ended || !m_page)
        return;
    if (!m_sourceLoaded) {
        m_sourceLoaded = true;
        m_sourceDocument = withoutFragment(m_page->url());
    }
    m_stack->setCurrentWidget(m_view);
    m_view->setFocus();
    m_pageTitle = m_page->title().toStdString();
    if (!m_autoClose || !m_tick.isActive())
        setWindowTitle(m_page->title());
    else
        setWindowTitle(QString::fromStdString(
            countdownTick(m_pageTitle, m_seconds, (m_started.elapsed() + 500) / 1000).Caption));

    QPointer<CHtmlDlg> self(this);
    QJsonObject texts;
    for (const auto &[id, text] : contractTexts())
        texts.insert(id, QString::fromStdString(text));
    m_page->runJavaScript(QString::fromLatin1(CompletionScript).arg(jsLiteral(texts)), HelperWorld,
        [self](const QVariant &values) {
            if (self)
                self->applyElements(values);
        });
}

void CHtmlDlg::applyElements(const QVariant &values)
{
    const QVariantMap map = values.toMap();
    auto read = [&map](const char *id) {
        const auto it = map.find(QLatin1String(id));
        return it == map.end() ? 0 : leadingDecimal(it->toString().toStdString());
    };
    const int height = read("DialogHeight");
    const int width = read("DialogWidth");
    const int top = read("DialogTop");
    const int left = read("DialogLeft");
    if (height > 0 && width > 0)
        resize(width, height);
    if (top > 0 && left > 0)
        move(left, top);
    m_completed = true;
    Q_EMIT pageApplied();
}

QStringList CHtmlDlg::contractInputs() const
{
    return { QStringLiteral("password") };
}

std::vector<std::pair<QString, std::string>> CHtmlDlg::contractTexts() const
{
    return { { QStringLiteral("url"), m_urlText } };
}

void CHtmlDlg::onClick(const QString &id, const QVariantMap &inputs)
{
    if (m_ended)
        return;
    // Only the administrator's page speaks for the program, not a page it linked to.
    if (!m_sourceLoaded || withoutFragment(m_page->url()) != m_sourceDocument)
        return;
    onButton(id, inputs);
}

void CHtmlDlg::onButton(const QString &id, const QVariantMap &inputs)
{
    const QString password = inputs.value(QStringLiteral("password")).toString();
    if (id == QLatin1String("ButtonOK")) {
        m_password = password.toStdString();
        end(DialogResult::Ok);
    } else if (id == QLatin1String("ButtonCancel")) {
        reject();
    } else if (id == QLatin1String("ButtonOverride")) {
        m_password = password.toStdString();
        const std::string &keyword = m_config.Overrides.DisableFilters;
        KeywordAttempts &attempts
            = m_keywordAttempts ? *m_keywordAttempts : programKeywordAttempts();
        const int64_t now = attempts.now();
        if (!attempts.mayTry(now))
            return;
        // An unset keyword matches nothing, not an empty input.
        if (keyword.empty() || m_password != keyword) {
            attempts.recordWrong(now);
            return;
        }
        attempts.recordRight();
        if (m_overrideAction)
            m_overrideAction();
        end(DialogResult::Ok);
    }
}

void CHtmlDlg::onTick()
{
    const CountdownTick tick
        = countdownTick(m_pageTitle, m_seconds, (m_started.elapsed() + 500) / 1000);
    if (tick.Expired) {
        end(DialogResult::Cancel);
        return;
    }
    setWindowTitle(QString::fromStdString(tick.Caption));
}

void CHtmlDlg::reject()
{
    if (CloseDisabled)
        return;
    end(DialogResult::Cancel);
}

void CHtmlDlg::end(DialogResult result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_tick.stop();
    done(static_cast<int>(result));
}

bool CHtmlDlg::swallowedKey(const QKeyEvent *key) const
{
    const Qt::KeyboardModifiers mods = key->modifiers()
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier)
        return key->key() == Qt::Key_N || key->key() == Qt::Key_O || key->key() == Qt::Key_P;
    return false;
}

void CHtmlDlg::watchKeys(QObject *object)
{
    object->removeEventFilter(this);
    object->installEventFilter(this);
}

bool CHtmlDlg::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The engine puts its input widget into the view once the page starts.
        if (watched == m_view)
            watchKeys(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!escape && !swallowedKey(key))
            break;
        // Dialog keys: the page never sees them, as in a dialog that handles its keys first.
        if (event->type() == QEvent::KeyPress && escape)
            reject();
        event->accept();
        return true;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (swallowedKey(key) || key->key() == Qt::Key_Escape)
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CHtmlDlg::keyPressEvent(QKeyEvent *event)
{
    if (swallowedKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc reaches reject()
}

} // namespace zel
