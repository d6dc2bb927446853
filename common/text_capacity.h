// The capacity of a text view that a server's text fills: the companion's log and the
// console's Admin page output.
#pragma once

class QTextDocument;

// Drops the oldest lines of doc until it holds at most maxLines lines and maxCharacters
// characters; at least one line stays. The new first line keeps its character format.
void KeepNewestLines(QTextDocument *doc, int maxLines, int maxCharacters);
