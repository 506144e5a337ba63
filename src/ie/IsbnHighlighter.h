// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>

class QWebEnginePage;

namespace zel {

class CZELConfiguration;

// The script world of the highlighter: a world of its own, so that the page's scripts neither
// see its code nor change the DOM functions it calls.
constexpr quint32 kIsbnHighlightWorld = 9;

// ISBN highlighting of a loaded document ([HighLight]). The caller (the IE view, after each
// completed document while EnableHighLight is TRUE) calls HighlightIsbns with its page; the
// rules are those of rules/IsbnRules.h:
//  1. Nothing when none of the three attribute keys is set.
//  2. A script in kIsbnHighlightWorld reads the document's address and the outer HTML of its root
//     element (the body's parent); only an http(s) document is read.
//  3. The C++ rules list the valid numbers of that HTML in order (duplicates kept) and build each
//     one's attribute texts.
//  4. One script in the same world wraps, for each number in list order, every occurrence in the
//     document's text nodes (not inside script, style, title, textarea and the like, not in
//     SVG or MathML) in new elements made from the attribute texts, from the outside in: title
//     (only with the emulation gate), font, link. It goes on searching after each wrapped match,
//     so a number listed twice is wrapped twice. An attribute text that yields no element makes
//     that element missing; the others are still made. A title element, which the engine hides
//     by default, is shown inline so that the number stays visible.
// Works on any QWebEnginePage; nothing is kept between runs. A run whose document was replaced
// before its second script ran changes nothing.
class IsbnHighlighter : public QObject {
    Q_OBJECT
public:
    explicit IsbnHighlighter(const CZELConfiguration &config, QObject *parent = nullptr);
    ~IsbnHighlighter() override;

    // Starts one run on the page's current document; returns at once (the engine answers later).
    void HighlightIsbns(QWebEnginePage *page);

Q_SIGNALS:
    // true before the elements are inserted, false after (or when the page went away): the
    // wait cursor is shown in between; the owner sets its frame's status icon.
    void busyChanged(bool busy);
    // One per run: the number of occurrences wrapped (0 when there was nothing to do).
    void finished(int wrapped);

private:
    void wrap(QWebEnginePage *page, const QString &job);

    const CZELConfiguration &m_config;
    int m_busyRuns = 0;
};

} // namespace zel
