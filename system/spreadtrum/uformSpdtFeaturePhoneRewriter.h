#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

class QFrame;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

// The flashing screen of the Spreadtrum feature phones: follows the command-line tool
// through its console output and counts three minutes down while it writes.
class Tspdtfprw : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit Tspdtfprw(Forms &forms);

    QLabel *NomeProduto = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Panel1 = nullptr; // the three-dots key instruction
    QPlainTextEdit *Memo2 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Panel2 = nullptr; // the green key instruction
    QPlainTextEdit *Memo3 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *soltarBotao = nullptr;
    QLabel *lwarning = nullptr;
    QLabel *ltempo = nullptr;
    QLabel *temporestante = nullptr;
    QProgressBar *AbProgress = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // the tool's console output
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    rq::gui::ImageButton *BtnSairSemRegravar = nullptr;
    QTimer *KillRewriter = nullptr;
    QTimer *ticktempo = nullptr;

  protected:
    void FormShow() override;
};
