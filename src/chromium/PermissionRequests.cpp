// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/PermissionRequests.h"

#include "dialogs/MessageBoxes.h"
#include "rules/MediaCapture.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

#include <optional>
#include <string>

namespace zel {

namespace {

// One mapping per engine API (the feature enum became a permission object in Qt 6.8); each
// switch lists every value, so a prompt the engine adds breaks the build instead of being
// answered by accident. No device: refused without a question.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
std::optional<MediaDevice> mediaDeviceOf(QWebEnginePermission::PermissionType type)
{
    using Type = QWebEnginePermission::PermissionType;
    // Qt 6.8 and later: screen capture with or without audio both count as Screen.
    switch (type) {
    case Type::MediaAudioCapture:
        return MediaDevice::Microphone;
    case Type::MediaVideoCapture:
        return MediaDevice::Camera;
    case Type::MediaAudioVideoCapture:
        return MediaDevice::CameraAndMicrophone;
    case Type::DesktopVideoCapture:
    case Type::DesktopAudioVideoCapture:
        return MediaDevice::Screen;
    // These prompts have no media device and are refused without a question.
    case Type::Notifications:
    case Type::Geolocation:
    case Type::MouseLock:
    case Type::ClipboardReadWrite:
    case Type::LocalFontsAccess:
    case Type::Unsupported:
        return std::nullopt;
    }
    // Reached only for a value outside the listed enumerators; it is refused.
    return std::nullopt;
}
#else
// The same mapping for the feature enum of Qt before 6.8.
std::optional<MediaDevice> mediaDeviceOf(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
        return MediaDevice::Microphone;
    case QWebEnginePage::MediaVideoCapture:
        return MediaDevice::Camera;
    case QWebEnginePage::MediaAudioVideoCapture:
        return MediaDevice::CameraAndMicrophone;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return MediaDevice::Screen;
    case QWebEnginePage::Notifications:
    case QWebEnginePage::Geolocation:
    case QWebEnginePage::MouseLock:
        return std::nullopt;
    }
    return std::nullopt;
}
#endif

// The decision for a prompt of origin; answer(granted) is called at once, or after the
// person's answer to the question (never inside the engine's callback). The page guard keeps a
// late answer from reaching a page that has gone.
void decide(QWebEnginePage *page, const CZELConfiguration &config, MediaCaptureAnswers &answers,
    const std::function<QWidget *()> &owner, const QUrl &origin, std::optional<MediaDevice> device,
    std::function<void(bool)> answer)
{
    // No device: refused at once, before the configuration is consulted.
    if (!device) {
        answer(false);
        return;
    }
    const std::string site = origin.toString(QUrl::FullyEncoded).toStdString();
    switch (DecideMediaCapture(config, *device, site, answers)) {
    case MediaAnswer::Grant:
        answer(true);
        return;
    case MediaAnswer::Deny:
        answer(false);
        return;
    case MediaAnswer::Ask:
        break;
    }
    const std::string question = MediaCaptureQuestion(origin.host().toStdString(), *device);
    QPointer<QWebEnginePage> guard(page);
    // The zero-delay timer puts the question outside the engine's callback. With the page as
    // context, the call is dropped if the page is destroyed before the timer fires. answers is
    // captured by reference and must outlive any pending question.
    QTimer::singleShot(0, page, [guard, &answers, owner, site, device, question, answer] {
        // The message box waits for the person; the page may go while it is open, hence the guard
        // check after it. A missing owner function gives a null owner.
        const bool granted = showOwnedMessageBox(owner ? owner() : nullptr, question,
                                 QApplication::applicationDisplayName().toStdString(),
                                 platform::MessageButtons::YesNo, platform::MessageIcon::Question)
            == platform::MessageResult::Yes;
        // If the page has gone, the answer is neither remembered nor delivered.
        if (!guard)
            return;
        // The answer is remembered per site and device before it is given, so later prompts can be
        // decided without asking.
        answers.remember(site, *device, granted);
        answer(granted);
    });
}

} // namespace

void answerPermissionRequests(QWebEnginePage *page, const CZELConfiguration &config,
    MediaCaptureAnswers &answers, std::function<QWidget *()> owner)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The page is the connection's context, so the connection ends with the page; config and
    // answers are held by reference and must outlive it.
    QObject::connect(page, &QWebEnginePage::permissionRequested, page,
        [page, &config, &answers, owner](QWebEnginePermission permission) {
            decide(page, config, answers, owner, permission.origin(),
                mediaDeviceOf(permission.permissionType()), [permission](bool granted) mutable {
                    if (granted)
                        permission.grant();
                    else
                        permission.deny();
                });
        });
#else
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
        [page, &config, &answers, owner](const QUrl &origin, QWebEnginePage::Feature feature) {
            // In the older API the answer goes back through the page, so this callback keeps its
            // own guard; decide's guard covers only the delayed path.
            QPointer<QWebEnginePage> guard(page);
            decide(page, config, answers, owner, origin, mediaDeviceOf(feature),
                [guard, origin, feature](bool granted) {
                    if (guard)
                        guard->setFeaturePermission(origin, feature,
                            granted ? QWebEnginePage::PermissionGrantedByUser
                                    : QWebEnginePage::PermissionDeniedByUser);
                });
        });
#endif
}

} // namespace zel
