/*
 * Records every text that a set of labels shows by installing a Listener, an empty QLayout, on
 * their common parent widget. Qt calls the parent layout's invalidate() whenever a child's size
 * hint may have changed, as it does on a new label text. Each call to invalidate() runs look(),
 * which appends each label's current text to its list when it differs from the last one. The
 * constructor records the starting texts, and of() reads the lists back.
 */
#include "tests/support/labeltexts.h"

#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace rq::test {

class LabelTexts::Listener : public QLayout
{
  public:
    Listener(QWidget *screen, LabelTexts &recorder)
        : QLayout(screen)
        , m_recorder(recorder)
    {
    }

    void invalidate() override
    {
        // look() runs before the base invalidate, and it reads every label, not only the one whose
        // change caused the call.
        m_recorder.look();
        QLayout::invalidate();
    }

    void addItem(QLayoutItem *) override {}
    QLayoutItem *itemAt(int) const override { return nullptr; }
    QLayoutItem *takeAt(int) override { return nullptr; }
    // Holding no items means the layout never moves or resizes the screen's children.
    int count() const override { return 0; }
    QSize sizeHint() const override { return {}; }

  private:
    LabelTexts &m_recorder;
};

LabelTexts::LabelTexts(const QList<QLabel *> &labels)
    : m_labels(labels.begin(), labels.end())
    , m_texts(labels.size())
{
    // The screen is the first label's parent. An empty list gives a null screen, and the
    // expectation below then fails.
    QWidget *screen = labels.value(0) ? labels.value(0)->parentWidget() : nullptr;
    EXPECT_TRUE(screen && !screen->layout()) << "labels of a screen without a layout";
    for (const QLabel *label : labels)
        EXPECT_EQ(label->parentWidget(), screen) << "labels of one screen";
    // These checks are non-fatal, so on a failure the recorder still goes on, but without a
    // listener it keeps only the starting texts.
    if (screen && !screen->layout())
        m_listener = new Listener(screen, *this);
    look();
}

LabelTexts::~LabelTexts()
{
    // The QPointer is null once the screen has been destroyed and its child layout with it, and
    // deleting null does nothing.
    delete m_listener.data();
}

QStringList LabelTexts::of(const QLabel *label) const
{
    // A label that is not in the list has index -1, and value(-1) returns an empty list.
    return m_texts.value(m_labels.indexOf(label));
}

void LabelTexts::look()
{
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const QString text = m_labels[i]->text();
        // A text repeated back to back is stored once, but a text that comes back after a
        // different one is stored again.
        if (m_texts[i].isEmpty() || m_texts[i].constLast() != text)
            m_texts[i] << text;
    }
}

} // namespace rq::test
