#include "vcl/screen_reader.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

#if QT_CONFIG(accessibility_atspi_bridge)
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>
#endif

namespace vcl {

namespace {

#if QT_CONFIG(accessibility_atspi_bridge)
// Qt 6.4's AT-SPI bridge sends a change of description with the object where
// AT-SPI puts the new text, and Orca 43, which speaks that text, stops at it.
// The change is sent here as AT-SPI has it: on the connection that Qt's bridge
// opened to the accessibility bus (which Qt names "a11y"), from the path the
// bridge gives the object, with the application's root as its sender's.
bool SendOnAccessibilityBus(QAccessibleInterface *accessible)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return false;
    const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    QDBusMessage changed
        = QDBusMessage::createSignal(prefix + QString::number(QAccessible::uniqueId(accessible)),
            QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(prefix + QStringLiteral("root"));
    application.endStructure();
    changed << QStringLiteral("accessible-description") << 0 << 0
            << QVariant::fromValue(QDBusVariant(accessible->text(QAccessible::Description)))
            << QVariant::fromValue(application);
    return bus.send(changed);
}
#endif

} // namespace

void TellDescriptionChanged(QWidget *control)
{
    if (!control || !QAccessible::isActive())
        return;
#if QT_CONFIG(accessibility_atspi_bridge)
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    if (accessible && SendOnAccessibilityBus(accessible))
        return;
#endif
    QAccessibleEvent changed(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace vcl
