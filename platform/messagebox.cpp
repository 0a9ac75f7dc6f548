/*
 * Passes message boxes to one process-wide handler kept in a function-local static; while none is
 * set, the title and text go to standard error in the local 8-bit encoding.
 */
#include "platform/messagebox.h"

#include <cstdio>

namespace rq {
namespace {

MessageBoxHandler &handler()
{
    static MessageBoxHandler current;
    return current;
}

} // namespace

void showMessageBox(const QString &title, const QString &text, MessageIcon icon)
{
    if (handler()) {
        handler()(title, text, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler next)
{
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

} // namespace rq
