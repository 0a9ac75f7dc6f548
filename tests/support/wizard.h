#pragma once

#include "tests/support/assistant.h"
#include "tests/support/testserver.h"

#include <QStringList>
#include <QVariantList>

namespace rq::gui {
class PageForm;
}

namespace rq::test {

// The assistant in a test world with its main window on screen, ready to walk the
// wizard's pages: the placeholder picture of the build in the program folder, the
// picture-cache dialog left to close itself, every other modal screen confirmed and
// recorded.
//
//   Wizard wizard;
//   wizard.fetchFrom(server); // before start()
//   wizard.start();
//   wizard.showPage(wizard.forms().FWCmsg);
class Wizard
{
  public:
    Wizard();

    // Runs one statement on the world's catalogue; before start() only.
    void execute(const QString &sql, const QVariantList &parameters = {});
    // The demo catalogue's files as the build made them: the folder the maker's
    // server serves under "/quelmora/".
    static QString demoFiles();
    // Has `server` serve the demo catalogue's files and moves the catalogue's pictures,
    // firmware files and the flashing tools' archives there, keeping their paths; before
    // start() only.
    void fetchFrom(TestServer &server);
    // The same for a maker's server that serves the demo catalogue's files already:
    // `server` is its scheme, host and port, `caFile` the CA to trust for it.
    void fetchFrom(const QString &server, const QString &caFile);

    // Starts the assistant and shows its main window, active, with the self-update page
    // in its stage; the check itself waits for the test.
    void start();

    Forms &forms() { return app.forms; }
    // The page shown last in the stage.
    rq::gui::PageForm *page() const;
    // Replaces the page shown last by `page`, as the pages themselves do.
    void showPage(rq::gui::PageForm *page);
    // A file in the picture cache for every picture the catalogue query lacks.
    void cacheAllPictures();

    // When `modal` is the picture-cache dialog, lets it close itself once its pictures
    // are fetched, without its half second's wait, and returns true: it is to be left
    // open. False for any other modal screen.
    static bool letCacheDialogClose(QWidget *modal);

    // The class names of the modal screens shown so far, in order.
    QStringList modalsShown() const { return m_modals; }

    Assistant app;

  private:
    QStringList m_modals;
};

// Types `text` key by key into whichever widget has the focus at each key, as a user
// types on; QTest's own typing sends every key to one widget.
void typeKeys(const QString &text);

} // namespace rq::test
