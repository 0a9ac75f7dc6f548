#pragma once

#include <QString>

#include <functional>

namespace rq {

// The system's own message box, for code that has no screen of its own (the shared
// helpers and the self-updater). The assistant shows it as a dialog; where nothing is
// installed it goes to standard error.
enum class MessageIcon { Information, Warning, Error };

using MessageBoxHandler = std::function<void(const QString &title, const QString &text, MessageIcon)>;

void showMessageBox(const QString &title, const QString &text, MessageIcon icon);

// Replaces the handler (an empty one restores standard error); returns the old one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

} // namespace rq
