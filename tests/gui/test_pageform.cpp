// A page's FormShow runs at each showing, and not again when its window is restored
// from the taskbar.

#include "system/gui/pageform.h"
#include "system/startup/forms.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

class Page : public rq::gui::PageForm
{
  public:
    Page(Forms &forms, QWidget *parent)
        : PageForm(forms, QSize(100, 100), parent)
    {
    }

    int shown = 0;

  protected:
    void FormShow() override { ++shown; }
};

} // namespace

TEST(PageForm, FormShowRunsOncePerShowingNotAtARestoreOfTheWindow)
{
    Forms forms;
    QWidget window;
    window.resize(200, 200);
    Page page(forms, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    page.show();
    EXPECT_EQ(page.shown, 1);

    window.showMinimized();
    QTest::qWait(100);
    window.showNormal();
    QTest::qWait(100);
    EXPECT_EQ(page.shown, 1) << "a preparation or a copy would start again";

    page.hide();
    page.show();
    EXPECT_EQ(page.shown, 2);
}
