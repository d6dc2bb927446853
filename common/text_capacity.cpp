/*
 * Finds the first line to keep by walking forward with running counts, then drops everything
 * before it with one cursor removal.
 */
#include "text_capacity.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void KeepNewestLines(QTextDocument *doc, int maxLines, int maxCharacters)
{
    int lines = doc->blockCount();
    int characters = doc->characterCount();
    QTextBlock first = doc->begin();
    // The next().isValid() test keeps the last line, even when it alone is over a limit.
    while (first.next().isValid() && (lines > maxLines || characters > maxCharacters)) {
        characters -= first.length();
        --lines;
        first = first.next();
    }
    if (first == doc->begin())
        return;
    QTextCursor drop(doc);
    drop.setPosition(first.position(), QTextCursor::KeepAnchor);
    // Read before the removal, which joins the kept line onto the old first block, and set back
    // after it.
    const QTextCharFormat kept = drop.blockCharFormat();  // the new first line's
    drop.removeSelectedText();
    drop.setBlockCharFormat(kept);
}
