/*
 * Maps a catalogue row's id, given as text, to its notebook boot archive name.
 */
#include "system/notebook/core/stickcopy.h"

namespace rq::core {

QString NotebookBootArchive(const QString &itemId)
{
    bool number = false;
    // Trimming first lets an id with spaces around it still match.
    const int id = itemId.trimmed().toInt(&number);
    return number && id == NotebookBootArchiveItemId ? kNotebookBootArchive : QString();
}

} // namespace rq::core
