/*
 * Builds web and mail links from two build-time strings, so callers supply just a path.
 */
#include "ui/dialogs/MakerLinks.h"

QString MakerWebHost()
{
    return QStringLiteral(PW_WEB_HOST);
}

QString MakerSupportAddress()
{
    return QStringLiteral(PW_SUPPORT_ADDRESS);
}

QString MakerWebAddress(const QString& path)
{
    return QStringLiteral("https://") + MakerWebHost() + path;
}

QString MakerSupportMailLink()
{
    return QStringLiteral("mailto:") + MakerSupportAddress();
}
