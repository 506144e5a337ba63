// SPDX-License-Identifier: GPL-3.0-or-later
#include "ie/IsbnHighlighter.h"

#include "config/Configuration.h"
#include "rules/IsbnRules.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantMap>
#include <QWebEnginePage>

#include <memory>

namespace zel {

namespace {

// Reads what the rules need and marks the document with the run's number, so that the second
// script can tell the document it was planned for from one that replaced it meanwhile. The
// mark lives on this world's wrapper of the document: the page cannot see or set it.
constexpr const char *ReadScript = R"js((function (run) {
    const body = document.body;
    const root = body ? body.parentElement : null;
    document.zelIsbnRun = run;
    return { url: String(location.href), html: root ? root.outerHTML : '' };
})(%1))js";

// Wraps the planned numbers. The text nodes are gathered once and the list is kept current as
// matches split them, so that every number searches the whole text (also inside the elements
// made for earlier numbers) with native calls only: a number's text has digits, "-" and at
// most a final "X", so the engine's case-blind find reduces to trying "X" and "x". After a
// match the search goes on right behind it.
constexpr const char *WrapScript = R"js((function (job) {
    if (document.zelIsbnRun !== job.run || !document.documentElement)
        return -1;
    // Elements whose text is not document text (or cannot hold these elements).
    const closed = 'script,style,noscript,textarea,title,iframe,noembed,noframes,xmp,svg,math';
    // The elements this highlighter made: a title of ours holds text to search.
    const own = document.zelIsbnOwn || (document.zelIsbnOwn = new WeakSet());
    const nodes = [];
    const walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const holder = n.parentElement;
        const shut = holder ? holder.closest(closed) : null;
        if (holder && (!shut || own.has(shut)))
            nodes.push(n);
    }
    // The attribute text is parsed by the HTML parser into an inert template; only the element
    // itself is kept (whatever else the text would make is dropped).
    const model = (tag, attributes) => {
        if (!attributes)
            return null;
        const t = document.createElement('template');
        t.innerHTML = '<' + tag + ' ' + attributes + '>';
        const e = t.content.firstChild;
        return e && e.nodeType === Node.ELEMENT_NODE && e.localName === tag ? e : null;
    };
    let wrapped = 0;
    for (const item of job.items) {
        const models = [['title', item.title], ['font', item.font], ['a', item.link]]
            .map(([tag, attributes]) => model(tag, attributes)).filter((e) => e);
        const needle = item.number;
        if (!models.length || !needle)
            continue;
        const lowered = needle.replace(/X/g, 'x');
        for (let i = 0; i < nodes.length; ++i) {
            const node = nodes[i];
            let at = node.data.indexOf(needle);
            if (lowered !== needle) {
                const other = node.data.indexOf(lowered);
                if (other >= 0 && (at < 0 || other < at))
                    at = other;
            }
            if (at < 0)
                continue;
            const match = at ? node.splitText(at) : node;
            const rest = match.length > needle.length ? match.splitText(needle.length) : null;
            let outer = null;
            let inner = null;
            for (const m of models) {
                const e = document.importNode(m, false);
                own.add(e);
                if (inner)
                    inner.appendChild(e);
                else
                    outer = e;
                inner = e;
            }
            match.parentNode.insertBefore(outer, match);
            inner.appendChild(match);
            if (outer.localName === 'title' && getComputedStyle(outer).display === 'none')
                outer.style.display = 'inline';
            ++wrapped;
            // The list stays in document order: the part before, the match, the rest, which is
            // searched next.
            const added = at ? [match] : [];
            if (rest)
                added.push(rest);
            nodes.splice(i + 1, 0, ...added);
            if (at)
                ++i;
        }
    }
    return wrapped;
})(%1))js";

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

IsbnHighlighter::IsbnHighlighter(const CZELConfiguration &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
}

IsbnHighlighter::~IsbnHighlighter()
{
    // Runs still waiting for the engine end here; their answers find nobody.
    if (m_busyRuns > 0)
        QGuiApplication::restoreOverrideCursor();
}

void IsbnHighlighter::HighlightIsbns(QWebEnginePage *page)
{
    // Without any attribute text, or on a page that is not http(s), the HTML is not even read;
    // the document's own address decides again once it is.
    if (!page || !isbnHighlightConfigured(m_config)
        || !isbnPageTextReadable(page->url().toString().toStdString())) {
        Q_EMIT finished(0);
        return;
    }
    // A number JavaScript holds exactly.
    const quint64 run = (QRandomGenerator::global()->generate64() >> 12) + 1;
    QPointer<IsbnHighlighter> self(this);
    QPointer<QWebEnginePage> target(page);
    page->runJavaScript(QString::fromLatin1(ReadScript).arg(run), kIsbnHighlightWorld,
        [self, target, run](const QVariant &result) {
            if (!self)
                return;
            const QVariantMap read = result.toMap();
            const std::string url = read.value(QStringLiteral("url")).toString().toStdString();
            const QString html = read.value(QStringLiteral("html")).toString();
            const std::vector<IsbnMarkup> plan = planIsbnHighlight(self->m_config, url,
                std::u16string_view(reinterpret_cast<const char16_t *>(html.constData()),
                    static_cast<size_t>(html.size())));
            if (!target || plan.empty()) {
                Q_EMIT self->finished(0);
                return;
            }
            QJsonArray items;
            for (const IsbnMarkup &markup : plan)
                items.append(QJsonObject {
                    { QStringLiteral("number"), fromUtf8(markup.number) },
                    { QStringLiteral("title"), fromUtf8(markup.title) },
                    { QStringLiteral("font"), fromUtf8(markup.font) },
                    { QStringLiteral("link"), fromUtf8(markup.link) },
                });
            const QJsonObject job { { QStringLiteral("run"), static_cast<double>(run) },
                { QStringLiteral("items"), items } };
            self->wrap(
                target, QString::fromUtf8(QJsonDocument(job).toJson(QJsonDocument::Compact)));
        });
}

void IsbnHighlighter::wrap(QWebEnginePage *page, const QString &job)
{
    if (m_busyRuns++ == 0) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        Q_EMIT busyChanged(true);
    }
    // The run ends with the script's answer, or without one when the page or its renderer goes
    // first: the wait cursor never outlives the page.
    auto guard = new QObject(this);
    auto end = [this, guard](int wrapped) {
        guard->deleteLater();
        if (--m_busyRuns == 0) {
            QGuiApplication::restoreOverrideCursor();
            Q_EMIT busyChanged(false);
        }
        Q_EMIT finished(wrapped);
    };
    auto ended = std::make_shared<bool>(false);
    auto endOnce = [ended, end](int wrapped) {
        if (*ended)
            return;
        *ended = true;
        end(wrapped);
    };
    connect(page, &QObject::destroyed, guard, [endOnce] { endOnce(0); });
    connect(page, &QWebEnginePage::renderProcessTerminated, guard, [endOnce] { endOnce(0); });
    QPointer<QObject> alive(guard);
    page->runJavaScript(QString::fromLatin1(WrapScript).arg(job), kIsbnHighlightWorld,
        [alive, endOnce](const QVariant &result) {
            if (alive)
                endOnce(qMax(0, result.toInt()));
        });
}

} // namespace zel
