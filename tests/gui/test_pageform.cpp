// The page form base's FormShow: once each time the page is shown, not again when its
// window comes back from being minimised.

#include "system/gui/pageform.h"
#include "system/startup/forms.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class Page : public rq::gui::PageForm
{
  public:
    explicit Page(Forms &forms, QWidget *parent)
        : PageForm(forms, QSize(100, 100), parent)
    {
    }

    int shows = 0;

  protected:
    void FormShow() override { ++shows; }
};

TEST(PageForm, FormShowRunsWhenThePageIsShownNotWhenItsWindowIsRestored)
{
    Forms forms;
    QWidget window;
    window.resize(200, 200);
    Page page(forms, &window);
    page.show();
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(page.shows, 1);

    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.shows, 1);

    page.hide();
    page.show();
    EXPECT_EQ(page.shows, 2);
}

} // namespace
