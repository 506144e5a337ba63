// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PermissionRequests.h"

#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

namespace zel {

namespace {

enum class PermissionAnswer { Grant, Deny };

// One mapping per engine API (the feature enum became a permission object in Qt 6.8); each
// switch lists every value, so a prompt the engine adds breaks the build instead of being
// answered by accident.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
PermissionAnswer answerFor(QWebEnginePermission::PermissionType type)
{
    using Type = QWebEnginePermission::PermissionType;
    switch (type) {
    case Type::MediaAudioCapture:
    case Type::MediaVideoCapture:
    case Type::MediaAudioVideoCapture:
    case Type::DesktopVideoCapture:
    case Type::DesktopAudioVideoCapture:
        return PermissionAnswer::Grant;
    case Type::Notifications:
    case Type::Geolocation:
    case Type::MouseLock:
    case Type::ClipboardReadWrite:
    case Type::LocalFontsAccess:
    case Type::Unsupported:
        return PermissionAnswer::Deny;
    }
    return PermissionAnswer::Deny;
}
#else
PermissionAnswer answerFor(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return PermissionAnswer::Grant;
    case QWebEnginePage::Notifications:
    case QWebEnginePage::Geolocation:
    case QWebEnginePage::MouseLock:
        return PermissionAnswer::Deny;
    }
    return PermissionAnswer::Deny;
}
#endif

} // namespace

void answerPermissionRequests(QWebEnginePage *page)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QObject::connect(
        page, &QWebEnginePage::permissionRequested, page, [](QWebEnginePermission permission) {
            if (answerFor(permission.permissionType()) == PermissionAnswer::Grant)
                permission.grant();
            else
                permission.deny();
        });
#else
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
        [page](const QUrl &origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature,
                answerFor(feature) == PermissionAnswer::Grant
                    ? QWebEnginePage::PermissionGrantedByUser
                    : QWebEnginePage::PermissionDeniedByUser);
        });
#endif
}

} // namespace zel
