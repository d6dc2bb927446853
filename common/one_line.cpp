#include "one_line.h"

namespace {

bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:  // vertical tab
    case 0x0C:  // form feed
    case 0x85:  // next line
    case 0x2028:
    case 0x2029:
    case 0xFDD0:  // Qt's text document takes these two as the start and end of a frame
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString OneLineText(QString text)
{
    for (QChar &c : text)
        if (breaksLine(c))
            c = u' ';
    return text;
}
