/*
 * Builds the text and caption of exception boxes; ProgramTitle reads the executable's path once
 * and caches the title that ProgramTitleOf derives from it.
 */
#include "handler_text.h"

#include <QFile>

#include <climits>
#include <unistd.h>

QString DefaultHandlerText(const QString &message)
{
    // Compares UTF-16 codes: "Done!" stays as it is, "Done" becomes "Done.".
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

QString ProgramTitleOf(const QString &fileName)
{
    const QString name = fileName.section(u'/', -1).section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString ProgramTitle()
{
    static const QString title = [] {
        char path[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? ProgramTitleOf(QFile::decodeName(QByteArray(path, static_cast<int>(n)))) : QString();
    }();
    return title;
}
