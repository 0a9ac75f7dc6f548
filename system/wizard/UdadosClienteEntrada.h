#pragma once

#include "system/gui/controls.h"
#include "system/gui/pageform.h"

class QLineEdit;

// The client-data page: the owner's identification, asked once per PC and kept in the
// registry for the run reports.
class TFCliEntry : public rq::gui::PageForm
{
    Q_OBJECT
  public:
    explicit TFCliEntry(Forms &forms);

    QLabel *Label1 = nullptr; // title
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *cpf = nullptr; // digits only, at most 12
    QLineEdit *nome = nullptr;
    QLineEdit *telefone = nullptr;
    QLineEdit *email = nullptr;
    rq::gui::ImageButton *avancar = nullptr;

    void avancarClick();

  protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A key typed into `cpf`; it is still handled by `cpf` after this.
    void cpfKeyPress(const QKeyEvent &key);
};
