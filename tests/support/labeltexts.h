#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QWidget;

namespace rq::test {

// Every text that some labels of one screen are given while the recorder lives, in
// order, each label's apart; a text given again right after itself counts once. Unlike
// looking at a label from time to time, it misses no text however briefly the label
// shows it.
//
// It hears of a new text the way the screen's layout does: a label that is not hidden
// and has no fixed size tells the layout of its parent that its size may have changed,
// at once, whenever its text changes. The recorder is that layout, on a screen that
// has none of its own; it holds nothing and places nothing.
class LabelTexts
{
  public:
    // The labels are children of one screen.
    explicit LabelTexts(const QList<QLabel *> &labels);
    ~LabelTexts();
    LabelTexts(const LabelTexts &) = delete;
    LabelTexts &operator=(const LabelTexts &) = delete;

    // The texts `label` was given, starting with the one it had when the recording
    // began.
    QStringList of(const QLabel *label) const;

  private:
    class Listener;
    void look();

    QList<const QLabel *> m_labels;
    QList<QStringList> m_texts;
    QPointer<Listener> m_listener;
};

} // namespace rq::test
